// The device backend over a real Qt virtual CAN bus, on a port of this test's own: frames
// of separate bus devices reach the workbench's receive paths, and its transmissions reach
// separate listeners.

#include "busbridge/canbusbridge.h"
#include "canbench/device/canconnection.h"
#include "canbench/device/cantransmit.h"
#include "canbench/device/vexcanfd.h"
#include "tests/support/virtualbus.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr uint32_t kProbeId = 0x7FE;

struct FdBatchFrame {
    uint channel;
    ZCAN_ReceiveFD_Data frame;
};
struct ClassicBatchFrame {
    uint channel;
    ZCAN_Receive_Data frame;
};

// Sends probes until the other side has seen one: the bus server registers a new member
// only once it has read its greeting, and frames sent before that reach nobody.
bool linkUp(const std::function<void()>& sendProbe, const std::function<bool()>& probeArrived)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        sendProbe();
        QTest::qWait(20);
        if (probeArrived())
            return true;
    }
    return false;
}

QByteArray bytes(int count, int first)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = char(first + i);
    return out;
}

} // namespace

class TestBusBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void canFdReceivesBatchesPerChannel();
    void canFdTransmitsToTheListener();
    void wcan1ReceivesAndTransmits();
    void handOffBoundDropsAndCounts();
    void closingWhileFramesPourIn();

private:
    std::unique_ptr<QCanBusDevice> peer(int interfaceIndex);
    void collectBatches(VexCanFD* device);
    VirtualBus m_bus;
    QList<ClassicBatchFrame> m_classic;
    QList<FdBatchFrame> m_fd;
};

void TestBusBackend::initTestCase()
{
    QVERIFY(m_bus.setUp());
}

std::unique_ptr<QCanBusDevice> TestBusBackend::peer(int interfaceIndex)
{
    return m_bus.peer(interfaceIndex);
}

void TestBusBackend::collectBatches(VexCanFD* device)
{
    m_classic.clear();
    m_fd.clear();
    connect(device, &VexCanFD::recvedCANData, this, [this](QList<ZCAN_Receive_Data> frames, uint channel) {
        for (const ZCAN_Receive_Data& frame : frames)
            m_classic.append({channel, frame});
    });
    connect(device, &VexCanFD::recvedCANFDData, this, [this](QList<ZCAN_ReceiveFD_Data> frames, uint channel) {
        for (const ZCAN_ReceiveFD_Data& frame : frames)
            m_fd.append({channel, frame});
    });
}

void TestBusBackend::canFdReceivesBatchesPerChannel()
{
    CanConnection connection;
    QCOMPARE(connection.open(CanDeviceType::CanFd, 0), 1);
    QCOMPARE(connection.start(3, 5), 1);
    collectBatches(connection.vexCanFD());
    auto peer0 = peer(0);
    auto peer1 = peer(1);
    QVERIFY(peer0 && peer1);
    for (uint channel = 0; channel < 2; ++channel) {
        QCanBusDevice* device = channel ? peer1.get() : peer0.get();
        QVERIFY(linkUp([&] { device->writeFrame(QCanBusFrame(kProbeId, {})); }, [&] {
            return std::any_of(m_classic.begin(), m_classic.end(), [&](const auto& f) { return f.channel == channel; });
        }));
    }
    m_classic.clear();
    m_fd.clear();

    QCanBusFrame classic(0x123, bytes(8, 1));
    QCanBusFrame fd(0x456, bytes(12, 0x20));
    fd.setFlexibleDataRateFormat(true);
    QCanBusFrame fdBrs(0x18FF50E5, bytes(64, 0x40));
    fdBrs.setExtendedFrameFormat(true);
    fdBrs.setFlexibleDataRateFormat(true);
    fdBrs.setBitrateSwitch(true);
    QVERIFY(peer0->writeFrame(classic));
    QVERIFY(peer0->writeFrame(fd));
    QVERIFY(peer1->writeFrame(fdBrs));

    auto notProbe = [](const auto& f) { return canIdentifier(f.frame.canId) != kProbeId; };
    QTRY_COMPARE(std::count_if(m_fd.begin(), m_fd.end(), notProbe), 2);
    QTRY_COMPARE(std::count_if(m_classic.begin(), m_classic.end(), notProbe), 1);

    const auto classicIt = std::find_if(m_classic.begin(), m_classic.end(), notProbe);
    QCOMPARE(classicIt->channel, 0u);
    QCOMPARE(classicIt->frame.canId, 0x123u);
    QCOMPARE(classicIt->frame.dataLen, 8);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(classicIt->frame.data), 8), bytes(8, 1));

    for (const FdBatchFrame& received : m_fd) {
        const bool brs = received.channel == 1;
        QCOMPARE(received.frame.canId, brs ? makeCanId(0x18FF50E5, 1, 0, 0) : 0x456u);
        QCOMPARE(received.frame.fdFlags != 0, brs);
        QCOMPARE(received.frame.dataLen, brs ? 64 : 12);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(received.frame.data), received.frame.dataLen),
                 brs ? bytes(64, 0x40) : bytes(12, 0x20));
    }
    QVERIFY(connection.close());
}

void TestBusBackend::canFdTransmitsToTheListener()
{
    CanConnection connection;
    QCOMPARE(connection.open(CanDeviceType::CanFd, 0), 1);
    QCOMPARE(connection.start(3, 5), 1);
    VexCanFD* device = connection.vexCanFD();
    auto listener0 = peer(0);
    auto listener1 = peer(1);
    QVERIFY(listener0 && listener1);
    QList<QCanBusFrame> heard[2];
    auto drain = [&] {
        heard[0] += listener0->readAllFrames();
        heard[1] += listener1->readAllFrames();
    };
    CanTransmitData probe{};
    probe.canId = kProbeId;
    QVERIFY(linkUp([&] { device->transmit(probe, 0); }, [&] {
        drain();
        return !heard[0].isEmpty();
    }));

    CanTransmitData classic{};
    classic.canId = makeCanId(0x1ABCDE, 1, 0, 0);
    classic.dataLen = 3;
    std::memcpy(classic.data, "\x0A\x0B\x0C", 3);
    CanFdTransmitData fd{};
    fd.canId = 0x321;
    fd.dataLen = 20;
    fd.fdFlags = 1;
    std::memcpy(fd.data, bytes(20, 5).constData(), 20);
    QVERIFY(device->transmit(classic, 0));
    QVERIFY(device->transmitFd(fd, 0));

    auto real = [&] {
        drain();
        QList<QCanBusFrame> out;
        for (const QCanBusFrame& frame : heard[0])
            if (frame.frameId() != kProbeId)
                out.append(frame);
        return out;
    };
    QTRY_COMPARE(real().size(), 2);
    const QList<QCanBusFrame> frames = real();
    QCOMPARE(frames[0].frameId(), 0x1ABCDEu);
    QVERIFY(frames[0].hasExtendedFrameFormat());
    QVERIFY(!frames[0].hasFlexibleDataRateFormat());
    QCOMPARE(frames[0].payload(), QByteArray("\x0A\x0B\x0C", 3));
    QCOMPARE(frames[1].frameId(), 0x321u);
    QVERIFY(frames[1].hasFlexibleDataRateFormat());
    QVERIFY(frames[1].hasBitrateSwitch());
    QCOMPARE(frames[1].payload(), bytes(20, 5));
    QVERIFY(heard[1].isEmpty());   // channel 0 is interface 0 only
    QVERIFY(connection.close());
}

void TestBusBackend::wcan1ReceivesAndTransmits()
{
    CanConnection connection;
    QCOMPARE(connection.open(CanDeviceType::Wcan1, 0), 1);
    QCOMPARE(connection.start(3, 0), 1);
    auto peer0 = peer(0);
    auto peer1 = peer(1);
    QVERIFY(peer0 && peer1);

    QList<QPair<int, VCI_CAN_OBJ>> received;
    auto poll = [&] {
        connection.poll([&](const VCI_CAN_OBJ& frame, int channel) { received.append({channel, frame}); });
    };
    for (int channel = 0; channel < 2; ++channel) {
        QCanBusDevice* device = channel ? peer1.get() : peer0.get();
        QVERIFY(linkUp([&] { device->writeFrame(QCanBusFrame(kProbeId, {})); }, [&] {
            poll();
            return std::any_of(received.begin(), received.end(), [&](const auto& f) { return f.first == channel; });
        }));
    }
    received.clear();

    QCanBusFrame extended(0x18FF50E5, bytes(8, 0x10));
    extended.setExtendedFrameFormat(true);
    QVERIFY(peer1->writeFrame(extended));
    QVERIFY(peer0->writeFrame(QCanBusFrame(0x321, bytes(2, 0xCA))));
    auto real = [&] {
        poll();
        QList<QPair<int, VCI_CAN_OBJ>> out;
        for (const auto& f : received)
            if (f.second.ID != kProbeId)
                out.append(f);
        return out;
    };
    QTRY_COMPARE(real().size(), 2);
    for (const auto& [channel, frame] : real()) {
        QCOMPARE(frame.ID, channel ? 0x18FF50E5u : 0x321u);
        QCOMPARE(frame.ExternFlag, channel ? 1 : 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame.Data), frame.DataLen),
                 channel ? bytes(8, 0x10) : bytes(2, 0xCA));
    }

    // Channel 1 of the adapter sends on interface 1.
    QList<QCanBusFrame> heard;
    VCI_CAN_OBJ probe{};
    probe.ID = kProbeId;
    QVERIFY(linkUp([&] { transmitFrame(connection.target(), 1, probe); }, [&] {
        heard += peer1->readAllFrames();
        return !heard.isEmpty();
    }));
    VCI_CAN_OBJ frame{};
    frame.ID = 0x1F;
    frame.DataLen = 4;
    std::memcpy(frame.Data, "\x01\x02\x03\x04", 4);
    QVERIFY(transmitFrame(connection.target(), 1, frame));
    QTRY_VERIFY(std::any_of((heard += peer1->readAllFrames()).begin(), heard.end(), [](const QCanBusFrame& f) {
        return f.frameId() == 0x1F && f.payload() == "\x01\x02\x03\x04";
    }));
    QVERIFY(connection.close());
}

// The receive thread is draining when the close comes; batches still queued for the
// receiver stay valid, and nothing is left behind (the sanitizer runs check).
// Beyond the bound of frames handed over and not yet taken, batches are dropped and
// counted; once the receiver has taken its frames, batches pass again.
void TestBusBackend::handOffBoundDropsAndCounts()
{
    CanConnection connection;
    QCOMPARE(connection.open(CanDeviceType::CanFd, 0), 1);
    VexCanFD* device = connection.vexCanFD();
    device->setHandOffLimit(10);
    QCOMPARE(connection.start(3, 5), 1);
    collectBatches(device);
    auto inject = [](int count) {
        canbus::CanBusBridge::instance().injectFrames(0, QList<QCanBusFrame>(count, QCanBusFrame(0x321, bytes(2, 1))));
    };

    inject(8);
    QTRY_COMPARE(m_classic.size(), 8);
    inject(5);
    QTRY_COMPARE(device->droppedFrames(), quint64(5));
    QTest::qWait(20);
    QCOMPARE(m_classic.size(), 8);

    device->framesTaken(8);
    inject(5);
    QTRY_COMPARE(m_classic.size(), 13);
    QCOMPARE(device->droppedFrames(), quint64(5));
    QVERIFY(connection.close());
}

void TestBusBackend::closingWhileFramesPourIn()
{
    auto connection = std::make_unique<CanConnection>();
    QCOMPARE(connection->open(CanDeviceType::CanFd, 0), 1);
    QCOMPARE(connection->start(3, 5), 1);
    collectBatches(connection->vexCanFD());
    auto peer0 = peer(0);
    auto peer1 = peer(1);
    QVERIFY(peer0 && peer1);
    QVERIFY(linkUp([&] { peer0->writeFrame(QCanBusFrame(kProbeId, {})); }, [&] { return !m_classic.isEmpty(); }));

    QCanBusFrame fd(0x100, bytes(64, 0));
    fd.setFlexibleDataRateFormat(true);
    auto pour = [&] {
        for (int i = 0; i < 100; ++i) {
            peer0->writeFrame(QCanBusFrame(0x200 + i, bytes(8, i)));
            peer1->writeFrame(fd);
        }
        QTest::qWait(2);
    };
    for (int round = 0; round < 1000 && m_fd.size() < 200; ++round)
        pour();
    QVERIFY(m_fd.size() >= 200);
    QVERIFY(connection->close());
    QVERIFY(!connection->vexCanFD()->isRunning());
    for (int round = 0; round < 5; ++round)
        pour();
    connection.reset();
    QTest::qWait(50);
}

QTEST_GUILESS_MAIN(TestBusBackend)
#include "tst_busbackend.moc"
