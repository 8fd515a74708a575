#include "canbench/frames/canrecords.h"
#include "canbench/frames/frameconversions.h"
#include "canbench/frames/frametext.h"
#include "canbench/frames/frametime.h"

#include <QTest>

#include <cstring>

class TestFrameRecords : public QObject {
    Q_OBJECT

private slots:
    void identifierWord_data();
    void identifierWord();
    void receivedFramesToDisplay();
    void canObjAndAdapterFrame();
    void canObjToTransmitData();
    void badLengthNeverReadsPastRecord();
    void hexTextToBytes_data();
    void hexTextToBytes();
    void bytesToHexText_data();
    void bytesToHexText();
    void adapterTimesKeepTheirGaps();
};

void TestFrameRecords::identifierWord_data()
{
    QTest::addColumn<quint32>("identifier");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<quint32>("decoded");

    QTest::newRow("standard") << 0x123u << false << false << 0x123u << 0x123u;
    QTest::newRow("extended") << 0x123u << true << false << 0x80000123u << 0x123u;
    QTest::newRow("extended remote max") << 0x1FFFFFFFu << true << true << 0xDFFFFFFFu << 0x1FFFFFFFu;
    QTest::newRow("remote") << 0x7FFu << false << true << 0x400007FFu << 0x7FFu;
}

void TestFrameRecords::identifierWord()
{
    QFETCH(quint32, identifier);
    QFETCH(bool, extended);
    QFETCH(bool, remote);
    QFETCH(quint32, word);
    QFETCH(quint32, decoded);

    QCOMPARE(makeCanId(identifier, extended ? 7 : 0, remote ? 2 : 0, 0), word);
    QCOMPARE(canIdentifier(word), decoded);
    QCOMPARE(canIdIsExtended(word), extended);
    QCOMPARE(canIdIsRemote(word), remote);
    QCOMPARE(makeCanId(0, 0, 0, 1), 0x20000000u);
}

void TestFrameRecords::receivedFramesToDisplay()
{
    // Only the error bit: identifier 0, neither remote nor extended.
    ZCAN_Receive_Data classic{};
    classic.canId = 0x20000000u;
    classic.dataLen = 3;
    classic.data[0] = 0x11, classic.data[1] = 0x22, classic.data[2] = 0x33;
    CanDisplayFrame shown = toDisplayFrame(classic, 1);
    QCOMPARE(shown.identifier, 0u);
    QCOMPARE(shown.remote, 0);
    QCOMPARE(shown.extended, 0);
    QCOMPARE(shown.channel, 1);
    QCOMPARE(shown.length, 3);
    QCOMPARE(shown.protocol, FrameProtocol::Can);
    QCOMPARE(shown.direction, FrameDirection::Received);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(shown.data), 3), QByteArray("\x11\x22\x33"));

    // Any nonzero flags byte means bit-rate switched, even without bit 0.
    ZCAN_ReceiveFD_Data fd{};
    fd.canId = makeCanId(0x18DAF110, 1, 0, 0);
    fd.dataLen = 12;
    fd.fdFlags = 2;
    std::memset(fd.data, 0xAB, 12);
    shown = toDisplayFrame(fd, 0);
    QCOMPARE(shown.identifier, 0x18DAF110u);
    QCOMPARE(shown.extended, 1);
    QCOMPARE(shown.protocol, FrameProtocol::CanFdBrs);
    QCOMPARE(shown.length, 12);
    QCOMPARE(shown.data[11], 0xAB);
    fd.fdFlags = 0;
    QCOMPARE(toDisplayFrame(fd, 0).protocol, FrameProtocol::CanFd);

    VCI_CAN_OBJ obj{};
    obj.ID = 0x7DF;
    obj.RemoteFlag = 5;
    obj.ExternFlag = 9;
    obj.DataLen = 8;
    shown = toDisplayFrame(obj, 1, FrameDirection::Sent);
    QCOMPARE(shown.identifier, 0x7DFu);
    QCOMPARE(shown.remote, 1);
    QCOMPARE(shown.extended, 1);
    QCOMPARE(shown.length, 8);
    QCOMPARE(shown.direction, FrameDirection::Sent);
}

void TestFrameRecords::canObjAndAdapterFrame()
{
    AdapterFrame raw{};
    raw.ID = 0x1234567;
    raw.TimeStamp = 99;
    raw.TimeFlag = 1;
    raw.SendType = 2;
    raw.RemoteFlag = 0;
    raw.ExternFlag = 1;
    raw.DataLen = 2;
    for (int i = 0; i < 8; ++i)
        raw.Data[i] = uint8_t(0xA0 + i);

    const VCI_CAN_OBJ obj = toCanObj(raw);
    QCOMPARE(obj.ID, raw.ID);
    QCOMPARE(obj.TimeStamp, 99u);
    QCOMPARE(obj.TimeFlag, 0);
    QCOMPARE(obj.ExternFlag, 1);
    QCOMPARE(obj.DataLen, 2);
    QCOMPARE(obj.Data[7], 0xA7);  // all eight bytes travel, not only DataLen
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(obj.Reserved), 3), QByteArray(3, '\0'));

    VCI_CAN_OBJ sent = obj;
    sent.TimeFlag = 1;
    sent.SendType = 1;
    const AdapterFrame back = toAdapterFrame(sent);
    QCOMPARE(back.TimeFlag, 0);
    QCOMPARE(back.SendType, 0);
    QCOMPARE(back.ID, raw.ID);
    QCOMPARE(std::memcmp(back.Data, raw.Data, 8), 0);
    // The adapter record is the first 21 bytes of the classic record.
    QCOMPARE(std::memcmp(&back, &sent, 8), 0);
    QCOMPARE(std::memcmp(reinterpret_cast<const char*>(&back) + 10, reinterpret_cast<const char*>(&sent) + 10, 11), 0);
}

void TestFrameRecords::canObjToTransmitData()
{
    VCI_CAN_OBJ obj{};
    obj.ID = 0x100;
    obj.RemoteFlag = 1;
    obj.ExternFlag = 1;
    obj.DataLen = 4;
    obj.Data[3] = 0x44;
    const CanTransmitData out = toTransmitData(obj);
    QCOMPARE(out.canId, 0xC0000100u);
    QCOMPARE(out.dataLen, 4);
    QCOMPARE(out.data[3], 0x44);
    QCOMPARE(out.transmitType, 0u);
}

void TestFrameRecords::badLengthNeverReadsPastRecord()
{
    ZCAN_Receive_Data classic{};
    classic.dataLen = 200;
    QCOMPARE(toDisplayFrame(classic, 0).length, 8);
    ZCAN_ReceiveFD_Data fd{};
    fd.dataLen = 255;
    QCOMPARE(toDisplayFrame(fd, 0).length, 64);
    VCI_CAN_OBJ obj{};
    obj.DataLen = 9;
    QCOMPARE(toDisplayFrame(obj, 0, FrameDirection::Received).length, 8);
}

void TestFrameRecords::hexTextToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("mixed case") << "1a 2B ff" << QByteArray("\x1a\x2b\xff");
    QTest::newRow("two spaces") << "1a  2b" << QByteArray("\x1a\x2b");
    QTest::newRow("long piece") << "123" << QByteArray("\x12");
    QTest::newRow("single digit") << "5" << QByteArray("\x4f");
    QTest::newRow("bad first digit") << "g1" << QByteArray("\xf1");
    QTest::newRow("bad both") << "zz" << QByteArray("\xef");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("spaces only") << "   " << QByteArray();
    QTest::newRow("ff") << "ff" << QByteArray("\xff");
    QTest::newRow("leading and trailing") << " 00 01 " << QByteArray("\x00\x01", 2);
    QTest::newRow("no limit") << "01 02 03 04 05 06 07 08 09 0a"
                              << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a");
    QTest::newRow("tab is not a digit") << "1\t" << QByteArray("\x0f");
}

void TestFrameRecords::hexTextToBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::hexTextToBytes(text), bytes);
}

void TestFrameRecords::bytesToHexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("eight zeros") << QByteArray(8, '\0') << 8 << "00 00 00 00 00 00 00 00 ";
    QTest::newRow("lowercase, leading zero") << QByteArray("\x01\xab\xff") << 3 << "01 ab ff ";
    QTest::newRow("first count only") << QByteArray("\x01\x02\x03") << 2 << "01 02 ";
    QTest::newRow("count past the end") << QByteArray("\x01") << 4 << "01 ";
    QTest::newRow("zero") << QByteArray("\x01") << 0 << "";
}

void TestFrameRecords::bytesToHexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(::bytesToHexText(bytes, count), text);
}

// Adapter stamps keep their distances; a stamp that runs backwards (the adapter's clock
// restarted) anchors afresh at the host's time, on every stream of the adapter.
void TestFrameRecords::adapterTimesKeepTheirGaps()
{
    AdapterClock clock;
    const int64_t before = frameClockNowUs();
    const int64_t first = clock.toFrameTime(0, 5000000);
    QVERIFY(first >= before && first <= frameClockNowUs());
    QCOMPARE(clock.toFrameTime(0, 5001000) - first, int64_t(1000));
    QCOMPARE(clock.toFrameTime(1, 4999500) - first, int64_t(-500));  // another stream, read later

    const int64_t beforeRestart = frameClockNowUs();
    const int64_t restarted = clock.toFrameTime(1, 200);
    QVERIFY(restarted >= beforeRestart);
    QCOMPARE(clock.toFrameTime(0, 1200) - restarted, int64_t(1000));

    clock.reset();
    const int64_t reopened = frameClockNowUs();
    QVERIFY(clock.toFrameTime(0, 9000000000) >= reopened);
}

QTEST_GUILESS_MAIN(TestFrameRecords)
#include "tst_framerecords.moc"
