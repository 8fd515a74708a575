#include "canbench/device/canconnection.h"
#include "canbench/frames/frametime.h"
#include "canbench/sending/canframecommit.h"
#include "canbench/sending/cansending.h"
#include "canbench/sending/sentframes.h"
#include "canbench/sending/singlecansending.h"
#include "tests/device/recordingvendorlibrary.h"
#include "tvusbcan.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kNsPerMs = 1000000;

// Sleeps' lateness in runs: (count, microseconds), in order.
using LatenessRuns = QList<QPair<int, int>>;

VCI_CAN_OBJ frameWithId(uint32_t id)
{
    VCI_CAN_OBJ frame{};
    frame.ID = id;
    frame.DataLen = 8;
    return frame;
}

// Counts a sender's signals on the sending thread itself.
struct SignalCounter {
    std::atomic<int> sent{0};
    std::atomic<int> finished{0};

    void watch(PeriodicSender& sender)
    {
        QObject::connect(&sender, &PeriodicSender::sendOne, &sender, [this] { ++sent; }, Qt::DirectConnection);
        QObject::connect(&sender, &PeriodicSender::sendFinished, &sender, [this] { ++finished; }, Qt::DirectConnection);
    }
};

struct QueuedSend {
    uint32_t id;
    int channel;
    bool operator==(const QueuedSend& other) const { return id == other.id && channel == other.channel; }
};

} // namespace

class TestSending : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countThreeSendsThreeAtThePeriod();
    void countZeroSendsUntilStopped();
    void refusedFrameIsRetriedAndNotCounted();
    void wcan1WithoutAdapterNeitherCountsNorEmits();
    void frameCommitCountsDroppedFrames();
    void fullQueueDropsTheFrame();
    void channelsAlternate();
    void concurrentAddsLoseNothing();
    void noLostWakeUp();
    void closeWaitsForTheQueuedTransmit_data();
    void closeWaitsForTheQueuedTransmit();
    void sentFramesReachTheDisplayInBatches();
    void pollStretchFollowsTheLateness_data();
    void pollStretchFollowsTheLateness();
    void fdFramesOnlyOnTheCanFdFamily_data();
    void fdFramesOnlyOnTheCanFdFamily();

private:
    void startQueueSender();
    void watchQueue();
    std::vector<QueuedSend> queuedSends() const;

    std::unique_ptr<RecordingVendorLibrary> m_library;
    QMetaObject::Connection m_queueConnection;
    QMetaObject::Connection m_fdQueueConnection;
    mutable std::mutex m_lock;
    std::vector<QueuedSend> m_queuedSends;
};

// The senders go straight to the library, which sends only while a device is open.
void TestSending::init()
{
    m_library = std::make_unique<RecordingVendorLibrary>();
    QCOMPARE(m_library->openDevice(kUsbCan2DeviceType, 0, 0), 1u);
    m_queuedSends.clear();
}

// Leaves the process's queues empty and stopped for the next case.
void TestSending::cleanup()
{
    SingleCanSending* queue = SingleCanSending::instance();
    m_library->setRefuseTransmit(false);
    queue->startSending();
    QTRY_VERIFY(queue->queuedFrames(0) == 0 && queue->queuedFrames(1) == 0);
    queue->stopSending();
    QObject::disconnect(m_queueConnection);
    QObject::disconnect(m_fdQueueConnection);
    m_library.reset();
}

void TestSending::startQueueSender()
{
    SingleCanSending* queue = SingleCanSending::instance();
    queue->setDevice(CanDeviceType::UsbCan2, 0);
    queue->startSending();
    watchQueue();
}

void TestSending::watchQueue()
{
    m_queueConnection = QObject::connect(SingleCanSending::instance(), &SingleCanSending::sigSendFrame,
                                         SingleCanSending::instance(), [this](VCI_CAN_OBJ frame, int channel) {
        std::lock_guard guard(m_lock);
        m_queuedSends.push_back({frame.ID, channel});
    }, Qt::DirectConnection);
    m_fdQueueConnection = QObject::connect(SingleCanSending::instance(), &SingleCanSending::sigSendFdFrame,
                                           SingleCanSending::instance(), [this](CanFdTransmitData frame, int channel) {
        std::lock_guard guard(m_lock);
        m_queuedSends.push_back({canIdentifier(frame.canId), channel});
    }, Qt::DirectConnection);
}

std::vector<QueuedSend> TestSending::queuedSends() const
{
    std::lock_guard guard(m_lock);
    return m_queuedSends;
}

void TestSending::countThreeSendsThreeAtThePeriod()
{
    CanSending sending;
    SignalCounter counter;
    counter.watch(sending);
    sending.setDevice(CanDeviceType::UsbCan2, 0);
    sending.setFrame(frameWithId(0x123));
    sending.setChannel(1);
    sending.setCountAndPeriod(3, 20);
    const int64_t started = monotonicNs();
    sending.start();

    QTRY_COMPARE(counter.finished.load(), 1);
    QVERIFY(sending.wait(1000));
    QCOMPARE(counter.sent.load(), 3);
    QVERIFY(!sending.isSending());
    const auto sent = m_library->sent();
    QCOMPARE(sent.size(), size_t(3));
    // Never early: the k-th frame cannot go out before k whole periods after the start.
    // (Delays only make frames later, so this holds on a loaded machine too.)
    int64_t periods = 0;
    for (const auto& frame : sent) {
        QCOMPARE(frame.channel, 1);
        QCOMPARE(frame.frame.ID, 0x123u);
        ++periods;
        QVERIFY2(frame.atNs - started >= periods * 20 * kNsPerMs, qPrintable(QString::number(frame.atNs - started)));
    }
}

void TestSending::countZeroSendsUntilStopped()
{
    CanSending sending;
    SignalCounter counter;
    counter.watch(sending);
    sending.setCountAndPeriod(0, 1);
    sending.start();
    QTRY_VERIFY(counter.sent.load() >= 10);
    QVERIFY(sending.isSending());
    sending.stop();
    QVERIFY(sending.wait(1000));
    QCOMPARE(counter.finished.load(), 0);
    QCOMPARE(int(m_library->sent().size()), counter.sent.load());
}

void TestSending::refusedFrameIsRetriedAndNotCounted()
{
    CanSending sending;
    SignalCounter counter;
    counter.watch(sending);
    m_library->setRefuseTransmit(true);
    sending.setCountAndPeriod(2, 5);
    sending.start();
    QTest::qWait(50);
    QCOMPARE(counter.sent.load(), 0);
    QVERIFY(sending.isSending());

    m_library->setRefuseTransmit(false);
    QTRY_COMPARE(counter.finished.load(), 1);
    QCOMPARE(counter.sent.load(), 2);
}

void TestSending::wcan1WithoutAdapterNeitherCountsNorEmits()
{
    QCOMPARE(zcan_close(), 0);
    CanSending sending;
    SignalCounter counter;
    counter.watch(sending);
    sending.setDevice(CanDeviceType::Wcan1, 0);
    sending.setCountAndPeriod(1, 1);
    sending.start();
    QTest::qWait(50);
    QCOMPARE(counter.sent.load(), 0);
    QVERIFY(sending.isSending());
    sending.stop();
    QVERIFY(sending.wait(1000));
}

void TestSending::frameCommitCountsDroppedFrames()
{
    SingleCanSending::instance()->stopSending();
    CanFrameCommit commit;
    SignalCounter counter;
    counter.watch(commit);
    commit.setFrame(frameWithId(0x55));
    commit.setCountAndPeriod(4, 1);
    commit.start();
    QTRY_COMPARE(counter.finished.load(), 1);
    QCOMPARE(counter.sent.load(), 4);
    QCOMPARE(SingleCanSending::instance()->queuedFrames(0), 0);
}

void TestSending::fullQueueDropsTheFrame()
{
    m_library->setRefuseTransmit(true);
    startQueueSender();
    SingleCanSending* queue = SingleCanSending::instance();
    for (uint32_t id = 1; id <= SingleCanSending::kQueueCapacity + 1; ++id)
        queue->addFrame(frameWithId(id), 0);
    QCOMPARE(queue->queuedFrames(0), SingleCanSending::kQueueCapacity);

    m_library->setRefuseTransmit(false);
    QTRY_COMPARE(queuedSends().size(), size_t(SingleCanSending::kQueueCapacity));
    QCOMPARE(queuedSends().back().id, uint32_t(SingleCanSending::kQueueCapacity));
    QCOMPARE(queue->queuedFrames(0), 0);
}

void TestSending::channelsAlternate()
{
    m_library->setRefuseTransmit(true);
    startQueueSender();
    SingleCanSending* queue = SingleCanSending::instance();
    for (uint32_t i = 1; i <= 3; ++i) {
        queue->addFrame(frameWithId(0x100 + i), 0);
        queue->addFrame(frameWithId(0x200 + i), 1);
    }
    queue->addFrame(frameWithId(0x104), 0);
    m_library->setRefuseTransmit(false);

    QTRY_COMPARE(queuedSends().size(), size_t(7));
    const std::vector<QueuedSend> expected{{0x101, 0}, {0x201, 1}, {0x102, 0}, {0x202, 1},
                                           {0x103, 0}, {0x203, 1}, {0x104, 0}};
    QVERIFY(queuedSends() == expected);
    const auto sent = m_library->sent();
    for (size_t i = 0; i < sent.size(); ++i)
        QCOMPARE(sent[i].channel, expected[i].channel);
}

void TestSending::concurrentAddsLoseNothing()
{
    startQueueSender();
    constexpr int kThreads = 4;
    constexpr int kFramesPerThread = 25;   // a queue never holds more than its 100
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kFramesPerThread; ++i)
                SingleCanSending::instance()->addFrame(frameWithId(uint32_t(t * 100 + i)), (t + i) % 2);
        });
    for (auto& thread : threads)
        thread.join();

    QTRY_COMPARE(queuedSends().size(), size_t(kThreads * kFramesPerThread));
    QCOMPARE(SingleCanSending::instance()->queuedFrames(0), 0);
    QCOMPARE(SingleCanSending::instance()->queuedFrames(1), 0);
}

// One frame at a time into idle queues: a wake-up lost between the thread's emptiness
// check and its wait would leave a frame sitting in its queue.
void TestSending::noLostWakeUp()
{
    startQueueSender();
    for (int i = 1; i <= 300; ++i) {
        SingleCanSending::instance()->addFrame(frameWithId(uint32_t(i)), i % 2);
        const int64_t deadline = monotonicNs() + 1000 * kNsPerMs;
        while (queuedSends().size() < size_t(i) && monotonicNs() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        QCOMPARE(queuedSends().size(), size_t(i));
    }
}

void TestSending::closeWaitsForTheQueuedTransmit_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("CAN FD") << int(CanDeviceType::CanFd);
    QTest::newRow("USB-CAN2") << int(CanDeviceType::UsbCan2);
}

// The panel's close stops the queue sender, then closes the device. A transmit the queue
// sender has in flight finishes first, and nothing reaches the library after the close.
void TestSending::closeWaitsForTheQueuedTransmit()
{
    QFETCH(int, family);
    const auto type = CanDeviceType(family);

    QCOMPARE(m_library->closeDevice(kUsbCan2DeviceType, 0), 1u); // the connection opens its own
    CanConnection connection;
    QVERIFY(connection.open(type, 0) == 1 && connection.start(3, 5) == 1);
    SingleCanSending* queue = SingleCanSending::instance();
    queue->setDevice(type, 0);
    queue->setVexCanFD(connection.vexCanFD());
    m_library->holdTransmits(true);
    queue->startSending();
    queue->addFrame(frameWithId(0x101), 0);
    queue->addFrame(frameWithId(0x201), 1);
    QVERIFY(m_library->waitForTransmitInFlight());

    std::thread closer([&] {
        queue->stopSending();
        connection.close();
    });
    // Room for a close that does not wait for the transmit to overtake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_library->holdTransmits(false);
    closer.join();
    queue->setDevice(CanDeviceType::UsbCan2, 0);
    queue->setVexCanFD(nullptr);

    QCOMPARE(m_library->closesDuringTransmit(), 0);
    QCOMPARE(m_library->transmitsToClosedDevice(), 0);
}

// A flood of sent frames, from the manual sender and the queue alike, reaches the display
// as one batch per take: one notification, one entry per identifier in the order they
// first went out, every frame counted and kept, each with the time it was handed to the
// device.
void TestSending::sentFramesReachTheDisplayInBatches()
{
    SentFrames sentFrames;
    QSignalSpy available(&sentFrames, &SentFrames::framesAvailable);
    CanSending sending;
    sending.setDevice(CanDeviceType::UsbCan2, 0);
    sending.setSentFrames(&sentFrames);
    sending.setFrame(frameWithId(0x123));
    sending.setChannel(1);
    sending.setCountAndPeriod(500, 0);
    const int64_t startedUs = frameClockNowUs();
    sending.start();
    QVERIFY(sending.wait(10000));

    SingleCanSending* queue = SingleCanSending::instance();
    queue->setSentFrames(&sentFrames);
    auto releaseQueue = qScopeGuard([&] { queue->releaseSentFrames(&sentFrames); });
    startQueueSender();
    for (uint32_t id : {0x300u, 0x123u, 0x300u})
        queue->addFrame(frameWithId(id), 0);
    QTRY_COMPARE(queuedSends().size(), size_t(3));
    const int64_t doneUs = frameClockNowUs();

    QCOMPARE(available.count(), 1);
    const SentFrames::Taken taken = sentFrames.take();
    const std::vector<SentFrames::Entry>& entries = taken.entries;
    QCOMPARE(entries.size(), size_t(2));
    QCOMPARE(entries[0].last.identifier, 0x123u);
    QCOMPARE(entries[0].count, qint64(501));
    QCOMPARE(int(entries[0].last.channel), 0);  // the queue's frame was the last
    QCOMPARE(entries[1].last.identifier, 0x300u);
    QCOMPARE(entries[1].count, qint64(2));
    for (const SentFrames::Entry& entry : entries) {
        QCOMPARE(entry.last.direction, FrameDirection::Sent);
        QVERIFY(entry.last.timeUs >= startedUs && entry.last.timeUs <= doneUs);
    }
    QCOMPARE(int(m_library->sent().size()), 503);
    QCOMPARE(taken.frames.size(), size_t(503));
    QCOMPARE(taken.dropped, qint64(0));
    QCOMPARE(taken.frames.back().identifier, 0x300u);
    QVERIFY(std::is_sorted(taken.frames.begin(), taken.frames.end(),
                           [](const CanDisplayFrame& a, const CanDisplayFrame& b) { return a.timeUs < b.timeUs; }));

    queue->addFrame(frameWithId(0x301), 1);
    QTRY_COMPARE(available.count(), 2);
    QCOMPARE(sentFrames.take().entries.size(), size_t(1));
}

void TestSending::pollStretchFollowsTheLateness_data()
{
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<LatenessRuns>("lateness");
    QTest::addColumn<int>("stretchUs");

    QTest::newRow("steady") << 10 << LatenessRuns{{200, 100}} << 150;
    QTest::newRow("the worst 1% are covered") << 10 << LatenessRuns{{198, 100}, {2, 800}} << 850;
    QTest::newRow("a tenth of the period at most") << 10 << LatenessRuns{{197, 100}, {3, 5000}} << 1000;
    QTest::newRow("1.5 ms at most") << 100 << LatenessRuns{{200, 3000}} << 1500;
    QTest::newRow("old lateness is forgotten") << 10 << LatenessRuns{{200, 900}, {200, 100}} << 150;
    QTest::newRow("a short history counts whole") << 10 << LatenessRuns{{3, 100}, {1, 400}} << 450;
}

// The polled stretch covers the recent 99th percentile of how late the sleeps woke, plus a
// margin, within its CPU budget.
void TestSending::pollStretchFollowsTheLateness()
{
    QFETCH(int, periodMs);
    QFETCH(LatenessRuns, lateness);
    QFETCH(int, stretchUs);

    PollStretch stretch;
    for (const auto& [count, us] : lateness)
        for (int i = 0; i < count; ++i)
            stretch.noteLateness(int64_t(us) * 1000, int64_t(periodMs) * kNsPerMs);
    QCOMPARE(stretch.stretchNs(), int64_t(stretchUs) * 1000);
}

void TestSending::fdFramesOnlyOnTheCanFdFamily_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("CAN FD sends them") << int(CanDeviceType::CanFd);
    QTest::newRow("USB-CAN2 drops them") << int(CanDeviceType::UsbCan2);
}

// A row's CAN FD frame goes out as a CAN FD frame on the CAN FD family; a classic family
// drops it without holding up the frames queued behind it.
void TestSending::fdFramesOnlyOnTheCanFdFamily()
{
    QFETCH(int, family);
    const auto type = CanDeviceType(family);
    const bool canFd = type == CanDeviceType::CanFd;

    QCOMPARE(m_library->closeDevice(kUsbCan2DeviceType, 0), 1u); // the connection opens its own
    CanConnection connection;
    QVERIFY(connection.open(type, 0) == 1 && connection.start(3, 5) == 1);
    SingleCanSending* queue = SingleCanSending::instance();
    queue->setDevice(type, 0);
    queue->setVexCanFD(connection.vexCanFD());
    queue->startSending();
    watchQueue();

    CanFdTransmitData fd{};
    fd.canId = 0x321;
    fd.dataLen = 20;
    fd.fdFlags = 1;
    CanFrameCommit commit;
    SignalCounter counter;
    counter.watch(commit);
    commit.setFrame(frameWithId(0x111));
    commit.setFdFrame(fd);
    commit.setCountAndPeriod(2, 1);
    commit.start();
    QTRY_COMPARE(counter.finished.load(), 1);
    queue->addFrame(frameWithId(0x100), 0);

    const std::vector<QueuedSend> expected =
        canFd ? std::vector<QueuedSend>{{0x321, 0}, {0x321, 0}, {0x100, 0}} : std::vector<QueuedSend>{{0x100, 0}};
    QTRY_COMPARE(queuedSends().size(), expected.size());
    QVERIFY(queuedSends() == expected);
    const auto sent = m_library->sent();
    QCOMPARE(sent.size(), expected.size());
    QCOMPARE(int(sent.front().frame.DataLen), canFd ? 20 : 8);
    QCOMPARE(queue->queuedFrames(0), 0);

    queue->stopSending();
    connection.close();
    queue->setDevice(CanDeviceType::UsbCan2, 0);
    queue->setVexCanFD(nullptr);
}

QTEST_GUILESS_MAIN(TestSending)
#include "tst_sending.moc"
