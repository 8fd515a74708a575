#include "canbench/device/canconnection.h"
#include "canbench/device/vexcanfd.h"
#include "tests/device/recordingvendorlibrary.h"
#include "tvusbcan.h"
#include "tvusbcan/emulator/emulatedadapter.h"

#include <QTest>

#include <cstring>
#include <memory>

using tvusb::EmulatedAdapter;

namespace {

EmulatedAdapter& adapter()
{
    return tvusb::emulatedAdapter();
}

// The calls of a CAN FD open and start that succeed, up to the given rates.
QStringList canFdOpenCalls()
{
    return {"fdOpenDevice 41 2 0", "fdGetProperty 16", "fdSetProperty 32 0/canfd_standard 0",
            "fdSetProperty 32 1/canfd_standard 0"};
}

QStringList canFdStartCalls(const QString& abit, const QString& dbit)
{
    return {"fdSetProperty 32 0/canfd_abit_baud_rate " + abit,
            "fdSetProperty 32 1/canfd_abit_baud_rate " + abit,
            "fdSetProperty 32 0/canfd_dbit_baud_rate " + dbit,
            "fdSetProperty 32 1/canfd_dbit_baud_rate " + dbit,
            "fdInitChannel 16 0 type=1 mode=0",
            "fdInitChannel 16 1 type=1 mode=0",
            "fdStartChannel 48",
            "fdStartChannel 49"};
}

const QStringList kCanFdCloseCalls = {"fdReleaseProperty 32", "fdCloseDevice 16"};

QString initCanCall(int can, const char* t0, const char* t1)
{
    return QStringLiteral("initCan 4 1 %1 acc=0 mask=ffffffff res=0 filter=0 t0=%2 t1=%3 mode=0").arg(can).arg(t0, t1);
}

} // namespace

class TestCanConnection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void canFdOpenStartClose_data();
    void canFdOpenStartClose();
    void canFdFailures_data();
    void canFdFailures();
    void canFdSecondOpenFails();
    void usbCan2Timings_data();
    void usbCan2Timings();
    void usbCan2Failures_data();
    void usbCan2Failures();
    void usbCan2PollHandsOverBothChannels();
    void wcan1Blocks_data();
    void wcan1Blocks();
    void wcan1Failures();
    void wcan1PollConvertsFrames();

private:
    std::unique_ptr<RecordingVendorLibrary> m_library;
};

void TestCanConnection::init()
{
    m_library = std::make_unique<RecordingVendorLibrary>();
    adapter().reset();
    adapter().setInternalLoop(true);
}

void TestCanConnection::cleanup()
{
    m_library.reset();
    adapter().failAt(EmulatedAdapter::Step::None);
    zcan_close();
}

void TestCanConnection::canFdOpenStartClose_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataRate");
    QTest::addColumn<QString>("abit");
    QTest::addColumn<QString>("dbit");

    QTest::newRow("125k, 500k") << 0 << 0 << "125000" << "500000";
    QTest::newRow("400k, 2M") << 2 << 3 << "400000" << "2000000";
    QTest::newRow("1M, 5M") << 5 << 5 << "1000000" << "5000000";
    QTest::newRow("out of range takes the last") << 9 << -1 << "1000000" << "5000000";
}

void TestCanConnection::canFdOpenStartClose()
{
    QFETCH(int, baud);
    QFETCH(int, dataRate);
    QFETCH(QString, abit);
    QFETCH(QString, dbit);

    CanConnection connection;
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QCOMPARE(connection.open(CanDeviceType::CanFd, 2), 1);
    QTest::ignoreMessage(QtDebugMsg, "Start CAN ok");
    QCOMPARE(connection.start(baud, dataRate), 1);
    QVERIFY(!connection.isPolled());
    QVERIFY(connection.vexCanFD()->isRunning());

    QTest::ignoreMessage(QtDebugMsg, "closeDevice");
    QVERIFY(connection.close());
    QVERIFY(!connection.vexCanFD()->isRunning());
    QCOMPARE(m_library->calls(), canFdOpenCalls() + canFdStartCalls(abit, dbit) + kCanFdCloseCalls);
}

void TestCanConnection::canFdFailures_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("opened");
    QTest::addColumn<QStringList>("calls");

    const QStringList open = canFdOpenCalls();
    const QStringList start = canFdStartCalls("500000", "5000000");
    QTest::newRow("open device") << "fdOpenDevice" << "m_dev error" << 0 << open.mid(0, 1);
    QTest::newRow("property interface") << "fdGetProperty" << "devPtr error" << 0
                                        << open.mid(0, 2) + QStringList{"fdCloseDevice 16"};
    // A device left open here would make every later open fail; it is closed again.
    QTest::newRow("second standard") << "fdSetProperty 32 1/canfd_standard" << "" << 0 << open + kCanFdCloseCalls;
    QTest::newRow("first data rate") << "fdSetProperty 32 0/canfd_dbit" << "" << 1
                                     << open + start.mid(0, 3) + kCanFdCloseCalls;
    QTest::newRow("channel 0 initialisation, both tried")
        << "fdInitChannel 16 0" << "" << 1 << open + start.mid(0, 6) + kCanFdCloseCalls;
    QTest::newRow("channel 0 start") << "fdStartChannel 48" << "" << 1 << open + start.mid(0, 7) + kCanFdCloseCalls;
    QTest::newRow("channel 1 start") << "fdStartChannel 49" << "" << 1 << open + start + kCanFdCloseCalls;
}

void TestCanConnection::canFdFailures()
{
    QFETCH(QString, failing);
    QFETCH(QString, logLine);
    QFETCH(int, opened);
    QFETCH(QStringList, calls);

    m_library->failCallsStartingWith(failing);
    CanConnection connection;
    if (!logLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(logLine));
    if (opened)
        QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QCOMPARE(connection.open(CanDeviceType::CanFd, 2), opened);
    if (opened)
        QCOMPARE(connection.start(3, 5), 0);
    QVERIFY(!connection.isOpen());
    QVERIFY(!connection.vexCanFD()->isOpen());
    QCOMPARE(m_library->calls(), calls);
}

void TestCanConnection::canFdSecondOpenFails()
{
    CanConnection connection;
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QCOMPARE(connection.open(CanDeviceType::CanFd, 2), 1);
    QTest::ignoreMessage(QtDebugMsg, "m_dev opened");
    QCOMPARE(connection.open(CanDeviceType::CanFd, 2), 0);
    QCOMPARE(m_library->calls(), canFdOpenCalls());
}

void TestCanConnection::usbCan2Timings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("t0");
    QTest::addColumn<QString>("t1");

    QTest::newRow("125k") << 0 << "03" << "1c";
    QTest::newRow("250k") << 1 << "01" << "1c";
    QTest::newRow("400k runs at 500k") << 2 << "00" << "1c";
    QTest::newRow("500k") << 3 << "00" << "1c";
    QTest::newRow("800k") << 4 << "00" << "16";
    QTest::newRow("1M") << 5 << "00" << "14";
}

void TestCanConnection::usbCan2Timings()
{
    QFETCH(int, baud);
    QFETCH(QString, t0);
    QFETCH(QString, t1);

    CanConnection connection;
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QCOMPARE(connection.open(CanDeviceType::UsbCan2, 1), 1);
    QTest::ignoreMessage(QtDebugMsg, "Start CAN ok");
    QCOMPARE(connection.start(baud, 0), 1);
    QVERIFY(connection.isPolled());
    QVERIFY(connection.close());
    QCOMPARE(m_library->calls(),
             (QStringList{"openDevice 4 1 0", initCanCall(0, qPrintable(t0), qPrintable(t1)),
                          initCanCall(1, qPrintable(t0), qPrintable(t1)), "startCan 4 1 0", "startCan 4 1 1",
                          "resetCan 4 1 0", "resetCan 4 1 1", "closeDevice 4 1"}));
}

void TestCanConnection::usbCan2Failures_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("tail");

    QTest::newRow("open") << "openDevice" << "open device error!" << QStringList{"openDevice 4 1 0"};
    QTest::newRow("init channel 1") << "initCan 4 1 1" << "init CAN error"
                                    << QStringList{initCanCall(1, "00", "1c"), "closeDevice 4 1"};
    QTest::newRow("start channel 0") << "startCan 4 1 0" << "Start CAN error"
                                     << QStringList{"startCan 4 1 0", "startCan 4 1 1", "closeDevice 4 1"};
}

void TestCanConnection::usbCan2Failures()
{
    QFETCH(QString, failing);
    QFETCH(QString, logLine);
    QFETCH(QStringList, tail);

    m_library->failCallsStartingWith(failing);
    CanConnection connection;
    QTest::ignoreMessage(QtDebugMsg, qPrintable(logLine));
    if (failing == "openDevice") {
        QCOMPARE(connection.open(CanDeviceType::UsbCan2, 1), 0);
    } else {
        QTest::ignoreMessage(QtDebugMsg, "open device success!");
        QCOMPARE(connection.open(CanDeviceType::UsbCan2, 1), 1);
        QCOMPARE(connection.start(3, 0), 0);
    }
    QVERIFY(!connection.isOpen());
    const QStringList calls = m_library->calls();
    QCOMPARE(calls.mid(calls.size() - tail.size()), tail);
}

void TestCanConnection::usbCan2PollHandsOverBothChannels()
{
    CanConnection connection;
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QTest::ignoreMessage(QtDebugMsg, "Start CAN ok");
    QVERIFY(connection.open(CanDeviceType::UsbCan2, 0) && connection.start(3, 0));
    for (uint32_t id : {0x101u, 0x102u})
        m_library->queueReceived(1, VCI_CAN_OBJ{id, 0, 0, 0, 0, 0, 1, {}, {}});
    m_library->queueReceived(0, VCI_CAN_OBJ{0x200, 0, 0, 0, 0, 1, 2, {}, {}});

    QList<QPair<uint32_t, int>> seen;
    connection.poll([&seen](const VCI_CAN_OBJ& frame, int channel) { seen.append({frame.ID, channel}); });
    QCOMPARE(seen, (QList<QPair<uint32_t, int>>{{0x200, 0}, {0x101, 1}, {0x102, 1}}));

    // A close the library refuses is reported, and the connection is closed anyway.
    m_library->failCallsStartingWith("closeDevice");
    QVERIFY(!connection.close());
    QVERIFY(!connection.isOpen());
}

void TestCanConnection::wcan1Blocks_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("block");

    QTest::newRow("125k") << 0 << QByteArray("\x2A\x06\x01\x01", 4);
    QTest::newRow("250k") << 1 << QByteArray("\x15\x06\x01\x01", 4);
    QTest::newRow("400k runs at 500k") << 2 << QByteArray("\x0E\x04\x01\x01", 4);
    QTest::newRow("500k") << 3 << QByteArray("\x0E\x04\x01\x01", 4);
    QTest::newRow("800k runs at 500k") << 4 << QByteArray("\x0E\x04\x01\x01", 4);
    QTest::newRow("1M") << 5 << QByteArray("\x02\x0F\x05\x03", 4);
}

void TestCanConnection::wcan1Blocks()
{
    QFETCH(int, baud);
    QFETCH(QByteArray, block);

    CanConnection connection;
    adapter().setRecordWrites(true);
    // "设备3" still opens the first adapter found: with one adapter, index 2 would fail.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Got device interface"));
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QCOMPARE(connection.open(CanDeviceType::Wcan1, 2), 1);
    QTest::ignoreMessage(QtDebugMsg, "Start CAN ok");
    QCOMPARE(connection.start(baud, 0), 1);
    QVERIFY(connection.isPolled());

    const auto writes = adapter().takeWrites();
    QCOMPARE(writes.size(), size_t(2));
    for (int channel = 1; channel <= 2; ++channel) {
        const auto& write = writes[size_t(channel - 1)];
        QCOMPARE(write.pipe, 0x03);
        QCOMPARE(write.bytes[1], channel);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(write.bytes.data() + 2), 4), block);
    }
    QVERIFY(connection.close());
    QVERIFY(m_library->calls().isEmpty());
}

void TestCanConnection::wcan1Failures()
{
    CanConnection connection;
    adapter().setAdapterCount(0);
    QTest::ignoreMessage(QtDebugMsg, "device not found");
    QTest::ignoreMessage(QtDebugMsg, "open device error! errcode:-1");
    QCOMPARE(connection.open(CanDeviceType::Wcan1, 0), 0);

    adapter().setAdapterCount(1);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Got device interface"));
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QCOMPARE(connection.open(CanDeviceType::Wcan1, 0), 1);
    adapter().failAt(EmulatedAdapter::Step::Write);
    QTest::ignoreMessage(QtDebugMsg, "Start CAN error: -2 -2");
    QCOMPARE(connection.start(3, 0), 0);
    QVERIFY(!connection.isOpen());

    adapter().failAt(EmulatedAdapter::Step::None);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Got device interface"));
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QCOMPARE(connection.open(CanDeviceType::Wcan1, 0), 1);
    adapter().failAt(EmulatedAdapter::Step::Close);
    QVERIFY(!connection.close());
}

void TestCanConnection::wcan1PollConvertsFrames()
{
    CanConnection connection;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Got device interface"));
    QTest::ignoreMessage(QtDebugMsg, "open device success!");
    QTest::ignoreMessage(QtDebugMsg, "Start CAN ok");
    QVERIFY(connection.open(CanDeviceType::Wcan1, 0) && connection.start(3, 0));
    AdapterFrame frame{};
    frame.ID = 0x18FF50E5;
    frame.ExternFlag = 1;
    frame.DataLen = 3;
    std::memcpy(frame.Data, "\x01\x02\x03", 3);
    adapter().injectFrame(2, frame);
    frame.ID = 0x7FF;
    frame.ExternFlag = 0;
    adapter().injectFrame(1, frame);

    QList<VCI_CAN_OBJ> frames;
    QList<int> channels;
    connection.poll([&](const VCI_CAN_OBJ& received, int channel) {
        frames.append(received);
        channels.append(channel);
    });
    QCOMPARE(channels, (QList<int>{0, 1}));
    QCOMPARE(frames[0].ID, 0x7FFu);
    QCOMPARE(frames[1].ID, 0x18FF50E5u);
    QCOMPARE(frames[1].ExternFlag, 1);
    QCOMPARE(frames[1].DataLen, 3);
    QCOMPARE(frames[1].Data[2], 0x03);
    QVERIFY(connection.close());
}

QTEST_GUILESS_MAIN(TestCanConnection)
#include "tst_canconnection.moc"
