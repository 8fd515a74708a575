#include "canbench/panel/manualsend.h"

#include <QTest>

class TestManualSend : public QObject {
    Q_OBJECT

private slots:
    void identifierRange_data();
    void identifierRange();
    void classicFrame();
    void sendNumber_data();
    void sendNumber();
    void fdFrames();
};

void TestManualSend::identifierRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<quint32>("identifier");
    QTest::addColumn<QString>("warning");

    const QString standardWarning = QStringLiteral("发送失败，标准帧ID范围为0~0x7FF！");
    const QString extendedWarning = QStringLiteral("发送失败，扩展帧ID范围为0~0x1FFFFFFF！");
    QTest::newRow("standard max") << "7FF" << true << 0x7FFu << QString();
    QTest::newRow("standard 800") << "800" << true << 0x800u << standardWarning;
    QTest::newRow("extended max") << "1FFFFFFF" << false << 0x1FFFFFFFu << QString();
    QTest::newRow("extended 20000000") << "20000000" << false << 0x20000000u << extendedWarning;
    QTest::newRow("empty is 0") << "" << true << 0u << QString();
    QTest::newRow("unreadable is 0") << "zz" << true << 0u << QString();
    QTest::newRow("past 32 bits is 0") << "123456789" << false << 0u << QString();
}

void TestManualSend::identifierRange()
{
    QFETCH(QString, text);
    QFETCH(bool, standard);
    QFETCH(quint32, identifier);
    QFETCH(QString, warning);
    QCOMPARE(readSendIdentifier(text), identifier);
    QCOMPARE(identifierRangeWarning(identifier, standard), warning);
}

void TestManualSend::sendNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "250" << 250;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("zero sends until stopped") << "0" << 0;
    QTest::newRow("largest int") << "2147483647" << 2147483647;
    // Typed digits beyond the int range once read as 0: sending without end.
    QTest::newRow("beyond int") << "2147483648" << 2147483647;
    QTest::newRow("many digits") << "99999999999999999999999" << 2147483647;
    QTest::newRow("not a number") << "12a" << 0;
    QTest::newRow("lone sign") << "+" << 0;
}

void TestManualSend::sendNumber()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(readSendNumber(text), value);
}

void TestManualSend::classicFrame()
{
    ManualSendInput input{"123", false, true, "01 02 03 04 05 06 07 08 09 0a"};
    VCI_CAN_OBJ frame = buildClassicSendFrame(input);
    QCOMPARE(frame.ID, 0x123u);
    QCOMPARE(frame.ExternFlag, 1);
    QCOMPARE(frame.RemoteFlag, 0);
    QCOMPARE(frame.DataLen, 8);  // only the first 8 of 10 bytes
    QCOMPARE(frame.Data[7], 0x08);

    input.dataFrame = false;
    input.standard = true;
    input.dataText = "aa bb";
    frame = buildClassicSendFrame(input);
    QCOMPARE(frame.RemoteFlag, 1);
    QCOMPARE(frame.ExternFlag, 0);
    QCOMPARE(frame.DataLen, 2);
    QCOMPARE(frame.Data[0], 0);  // remote frames carry no data

    input.dataText.clear();
    QCOMPARE(buildClassicSendFrame(input).DataLen, 0);
}

void TestManualSend::fdFrames()
{
    const ManualSendInput input{"18DAF110", false, true, "11 22 33"};
    const CanFdTransmitData fd = buildFdSendFrame(input, 12, true);
    QCOMPARE(fd.canId, 0x98DAF110u);
    QCOMPARE(fd.dataLen, 12);
    QCOMPARE(fd.fdFlags, 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(fd.data), 12), QByteArray("\x11\x22\x33") + QByteArray(9, '\0'));
    QCOMPARE(fd.transmitType, 0u);

    const ManualSendInput many{"100", true, false, QString(70 * 3, 'f')};
    const CanFdTransmitData remote = buildFdSendFrame(many, 64, false);
    QCOMPARE(remote.canId, 0x40000100u);
    QCOMPARE(remote.dataLen, 64);
    QCOMPARE(remote.fdFlags, 0);

    const CanTransmitData classic = buildFdFamilyClassicFrame(input, 8);
    QCOMPARE(classic.canId, 0x98DAF110u);
    QCOMPARE(classic.dataLen, 8);
    QCOMPARE(classic.data[2], 0x33);
    QCOMPARE(classic.data[3], 0x00);
}

QTEST_GUILESS_MAIN(TestManualSend)
#include "tst_manualsend.moc"
