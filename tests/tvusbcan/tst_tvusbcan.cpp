#include "tvusbcan.h"
#include "tvusbcan/emulator/emulatedadapter.h"

#include <QTest>

#include <cstring>
#include <vector>

using tvusb::EmulatedAdapter;

namespace {

const uint8_t kTiming500k[4] = {0x0E, 0x04, 0x01, 0x01};

AdapterFrame frameWithId(uint32_t id)
{
    AdapterFrame frame{};
    frame.ID = id;
    frame.DataLen = 8;
    for (int i = 0; i < 8; ++i)
        frame.Data[i] = uint8_t(id + i);
    return frame;
}

// A 1,024-byte in-transfer whose packets carry the given frame counts (ids count up from 1).
std::vector<uint8_t> transfer(const std::vector<int>& counts)
{
    std::vector<uint8_t> bytes(1024, 0);
    uint32_t id = 1;
    for (size_t packet = 0; packet < counts.size(); ++packet) {
        bytes[packet * 64] = uint8_t(counts[packet]);
        for (int i = 0; i < std::min(counts[packet], 3); ++i) {
            const AdapterFrame frame = frameWithId(id++);
            std::memcpy(&bytes[packet * 64 + 1 + i * 21], &frame, 21);
        }
    }
    return bytes;
}

EmulatedAdapter& adapter()
{
    return tvusb::emulatedAdapter();
}

} // namespace

class TestTvUsbCan : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void callsBeforeOpen();
    void openFindsOnlyPresentAdapters();
    void secondOpenDoesNotTouchTheAdapter();
    void openFailures_data();
    void openFailures();
    void startAndStopCommands();
    void channelChecks();
    void transmitWritesOnePacket();
    void receiveUnpacksTransfers_data();
    void receiveUnpacksTransfers();
    void receiveCapacitySmallerThanCount();
    void channelsAreJoined();
    void operationFailures();
    void closeRecoversFromAFailedClose_data();
    void closeRecoversFromAFailedClose();
    void unpluggedAdapterFailsTransfers();

private:
    void openAndStart();
};

void TestTvUsbCan::init()
{
    adapter().reset();
    adapter().setInternalLoop(true);
    QCOMPARE(zcan_close(), 0);
}

void TestTvUsbCan::cleanup()
{
    adapter().failAt(EmulatedAdapter::Step::None);
    zcan_close();
}

void TestTvUsbCan::openAndStart()
{
    QCOMPARE(zcan_open(0), 0);
    QCOMPARE(zcan_start(1, kTiming500k), 0);
    QCOMPARE(zcan_start(2, kTiming500k), 0);
}

void TestTvUsbCan::callsBeforeOpen()
{
    AdapterFrame frames[4];
    const AdapterFrame frame = frameWithId(1);
    QCOMPARE(zcan_start(1, kTiming500k), -1);
    QCOMPARE(zcan_stop(1), -1);
    QCOMPARE(zcan_receive(1, frames, 4), -1);
    QCOMPARE(zcan_transmit(1, &frame), -1);
    QCOMPARE(zcan_close(), 0);
}

void TestTvUsbCan::openFindsOnlyPresentAdapters()
{
    QTest::ignoreMessage(QtDebugMsg, "device not found");
    QCOMPARE(zcan_open(1), -1);

    adapter().setAdapterCount(0);
    QTest::ignoreMessage(QtDebugMsg, "device not found");
    QCOMPARE(zcan_open(0), -1);

    adapter().setAdapterCount(2);
    const QString second = QString::fromStdWString(EmulatedAdapter::devicePath(1));
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Got device interface " + second));
    QCOMPARE(zcan_open(1), 0);
}

void TestTvUsbCan::secondOpenDoesNotTouchTheAdapter()
{
    QCOMPARE(zcan_open(0), 0);
    adapter().failAt(EmulatedAdapter::Step::List);
    QCOMPARE(zcan_open(0), 0);
}

void TestTvUsbCan::openFailures_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("result");

    QTest::newRow("device list") << int(EmulatedAdapter::Step::List) << -1;
    QTest::newRow("device path") << int(EmulatedAdapter::Step::Open) << -2;
    QTest::newRow("usb initialisation") << int(EmulatedAdapter::Step::InitUsb) << -3;
    QTest::newRow("identification") << int(EmulatedAdapter::Step::Control) << -4;
    QTest::newRow("pipe reset") << int(EmulatedAdapter::Step::ResetPipe) << -5;
    QTest::newRow("pipe time limit") << int(EmulatedAdapter::Step::SetTimeout) << -6;
}

void TestTvUsbCan::openFailures()
{
    QFETCH(int, step);
    QFETCH(int, result);

    adapter().failAt(EmulatedAdapter::Step(step));
    if (result == -1)
        QTest::ignoreMessage(QtDebugMsg, "device not found");
    QCOMPARE(zcan_open(0), result);
    // Whatever the failing open had obtained is given back, and the library stays closed.
    QVERIFY(!adapter().usbInitialized());
    QCOMPARE(zcan_start(1, kTiming500k), -1);

    adapter().failAt(EmulatedAdapter::Step::None);
    QCOMPARE(zcan_open(0), 0);
}

void TestTvUsbCan::startAndStopCommands()
{
    QCOMPARE(zcan_open(0), 0);
    adapter().setRecordWrites(true);

    // Without a timing block nothing is written and the channel stays stopped.
    QCOMPARE(zcan_start(1, nullptr), -3);
    const uint8_t timing1M[4] = {0x02, 0x0F, 0x05, 0x03};
    QCOMPARE(zcan_start(2, timing1M), 0);
    QCOMPARE(zcan_start(2, timing1M), 0);  // already started: nothing written
    QCOMPARE(zcan_stop(1), -2);
    QCOMPARE(zcan_stop(2), 0);
    QCOMPARE(zcan_stop(2), -2);

    const auto writes = adapter().takeWrites();
    QCOMPARE(writes.size(), size_t(2));
    QCOMPARE(writes[0].pipe, 0x03);
    QCOMPARE(writes[0].bytes, (std::vector<uint8_t>{1, 2, 0x02, 0x0F, 0x05, 0x03}));
    QCOMPARE(writes[1].pipe, 0x03);
    QCOMPARE(writes[1].bytes, (std::vector<uint8_t>{2, 2, 0, 0, 0, 0}));
}

void TestTvUsbCan::channelChecks()
{
    AdapterFrame frames[4];
    const AdapterFrame frame = frameWithId(7);
    QCOMPARE(zcan_open(0), 0);
    QCOMPARE(zcan_transmit(1, &frame), -2);
    QCOMPARE(zcan_receive(1, frames, 4), -2);
    QCOMPARE(zcan_transmit(3, &frame), -3);
    QCOMPARE(zcan_receive(3, frames, 4), -4);
    QCOMPARE(zcan_transmit(0, &frame), -3);
}

void TestTvUsbCan::transmitWritesOnePacket()
{
    openAndStart();
    adapter().setRecordWrites(true);
    const AdapterFrame frame = frameWithId(0x18FF50E5);
    QCOMPARE(zcan_transmit(2, &frame), 1);

    const auto writes = adapter().takeWrites();
    QCOMPARE(writes.size(), size_t(1));
    QCOMPARE(writes[0].pipe, 0x02);
    std::vector<uint8_t> packet(64, 0);
    packet[0] = 1;
    std::memcpy(&packet[1], &frame, 21);
    QCOMPARE(writes[0].bytes, packet);
}

void TestTvUsbCan::receiveUnpacksTransfers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");

    auto asBytes = [](const std::vector<uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
    };
    QTest::newRow("16 packets of 3") << asBytes(transfer(std::vector<int>(16, 3))) << 48;
    QTest::newRow("mixed counts") << asBytes(transfer({1, 0, 3, 2})) << 6;
    QTest::newRow("empty transfer") << QByteArray() << 0;
    QTest::newRow("short transfer") << QByteArray(100, '\0') << -3;
    // A faulty count is not followed past the packet: at most three frames each.
    QTest::newRow("count larger than fits") << asBytes(transfer({255, 4})) << 6;
}

void TestTvUsbCan::receiveUnpacksTransfers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);

    openAndStart();
    adapter().injectTransfer(1, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    AdapterFrame frames[64];
    std::memset(frames, 0, sizeof frames);
    QCOMPARE(zcan_receive(1, frames, 64), result);
    for (int i = 0; i < result; ++i)
        QCOMPARE(frames[i].ID, uint32_t(i + 1));
}

void TestTvUsbCan::receiveCapacitySmallerThanCount()
{
    openAndStart();
    adapter().injectTransfer(2, transfer(std::vector<int>(16, 3)));
    AdapterFrame frames[11];
    std::memset(frames, 0xEE, sizeof frames);
    QCOMPARE(zcan_receive(2, frames, 10), 48);
    QCOMPARE(frames[9].ID, 10u);
    QCOMPARE(frames[10].ID, 0xEEEEEEEEu);  // nothing stored past the capacity
}

void TestTvUsbCan::channelsAreJoined()
{
    openAndStart();
    for (uint32_t id = 1; id <= 50; ++id) {
        const AdapterFrame frame = frameWithId(id);
        QCOMPARE(zcan_transmit(1, &frame), 1);
    }
    AdapterFrame frames[64];
    QCOMPARE(zcan_receive(2, frames, 64), 48);  // one transfer holds 16 packets of 3
    QCOMPARE(frames[47].ID, 48u);
    QCOMPARE(std::memcmp(&frames[0], &(const AdapterFrame&)frameWithId(1), 21), 0);
    QCOMPARE(zcan_receive(2, frames, 64), 2);
    QCOMPARE(frames[1].ID, 50u);
    QCOMPARE(zcan_receive(2, frames, 64), 0);
    QCOMPARE(zcan_receive(1, frames, 64), 0);
}

void TestTvUsbCan::operationFailures()
{
    openAndStart();
    AdapterFrame frames[4];
    const AdapterFrame frame = frameWithId(1);

    adapter().failAt(EmulatedAdapter::Step::Write);
    QCOMPARE(zcan_transmit(1, &frame), -3);
    QCOMPARE(zcan_stop(1), -3);
    QCOMPARE(zcan_close(), 0);
    QCOMPARE(zcan_open(0), 0);
    QCOMPARE(zcan_start(1, kTiming500k), -2);

    adapter().failAt(EmulatedAdapter::Step::None);
    QCOMPARE(zcan_start(1, kTiming500k), 0);
    adapter().failAt(EmulatedAdapter::Step::Read);
    QCOMPARE(zcan_receive(1, frames, 4), -4);

    adapter().failAt(EmulatedAdapter::Step::Close);
    QCOMPARE(zcan_close(), -1);
    adapter().failAt(EmulatedAdapter::Step::FreeUsb);
    QCOMPARE(zcan_close(), -2);
    adapter().failAt(EmulatedAdapter::Step::None);
    QCOMPARE(zcan_close(), 0);
}

void TestTvUsbCan::closeRecoversFromAFailedClose_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("result");

    QTest::newRow("device path") << int(EmulatedAdapter::Step::Close) << -1;
    QTest::newRow("usb release") << int(EmulatedAdapter::Step::FreeUsb) << -2;
}

// A close that failed half-way leaves only what is still open to the next close: a handle
// closed the first time is not closed again, and the adapter can be opened afresh.
void TestTvUsbCan::closeRecoversFromAFailedClose()
{
    QFETCH(int, step);
    QFETCH(int, result);

    openAndStart();
    adapter().failOnce(EmulatedAdapter::Step(step));
    QCOMPARE(zcan_close(), result);
    QCOMPARE(zcan_close(), 0);
    QVERIFY(!adapter().usbInitialized());

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Got device interface"));
    QCOMPARE(zcan_open(0), 0);
    QCOMPARE(zcan_start(1, kTiming500k), 0);
    QVERIFY(adapter().channelRunning(1));
}

void TestTvUsbCan::unpluggedAdapterFailsTransfers()
{
    openAndStart();
    adapter().setAdapterCount(0);
    AdapterFrame frames[4];
    const AdapterFrame frame = frameWithId(1);
    QCOMPARE(zcan_receive(1, frames, 4), -4);
    QCOMPARE(zcan_transmit(1, &frame), -3);
    QCOMPARE(zcan_close(), 0);
    QTest::ignoreMessage(QtDebugMsg, "device not found");
    QCOMPARE(zcan_open(0), -1);
}

QTEST_GUILESS_MAIN(TestTvUsbCan)
#include "tst_tvusbcan.moc"
