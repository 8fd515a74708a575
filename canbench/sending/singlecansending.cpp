#include "canbench/sending/singlecansending.h"

#include "canbench/frames/framemetatypes.h"
#include "canbench/frames/frametime.h"
#include "canbench/frames/threadend.h"

#include <QCoreApplication>

namespace {

constexpr int64_t kPassSpacingNs = 100000;

std::mutex g_instanceLock;
SingleCanSending* g_instance = nullptr;

} // namespace

SingleCanSending* SingleCanSending::instance()
{
    std::lock_guard guard(g_instanceLock);
    if (!g_instance) {
        g_instance = new SingleCanSending;
        // Its queued slot must run in a thread that lives; the first caller may be a
        // sending thread.
        if (QCoreApplication::instance())
            g_instance->moveToThread(QCoreApplication::instance()->thread());
        qAddPostRoutine([] {
            std::lock_guard guard(g_instanceLock);
            delete g_instance;
            g_instance = nullptr;
        });
    }
    return g_instance;
}

SingleCanSending::SingleCanSending()
{
    registerFrameMetaTypes();
}

SingleCanSending::~SingleCanSending()
{
    stopSending();
}

void SingleCanSending::setDevice(CanDeviceType type, int deviceIndex)
{
    m_target.setDevice(type, deviceIndex);
}

void SingleCanSending::setVexCanFD(VexCanFD* device)
{
    m_target.setVexCanFD(device);
}

void SingleCanSending::setSentFrames(SentFrames* sentFrames)
{
    std::lock_guard guard(m_sentFramesLock);
    m_sentFrames = sentFrames;
}

void SingleCanSending::releaseSentFrames(SentFrames* sentFrames)
{
    std::lock_guard guard(m_sentFramesLock);
    if (m_sentFrames == sentFrames)
        m_sentFrames = nullptr;
}

void SingleCanSending::startSending()
{
    if (m_control.isRunning())
        return;
    m_control.setRunning(true);
    start();
}

void SingleCanSending::stopSending()
{
    m_control.setRunning(false);
    {
        // A thread that checked the flag before it was cleared holds the lock until it
        // waits: the notification cannot fall in between.
        std::lock_guard guard(m_wakeLock);
        m_wake.notify_all();
    }
    wait();
    acceptThreadEnd(this);
}

int SingleCanSending::queuedFrames(int channel) const
{
    const Queue& queue = m_queues[channel ? 1 : 0];
    std::lock_guard guard(queue.lock);
    return int(queue.frames.size());
}

void SingleCanSending::addFrame(VCI_CAN_OBJ frame, int channel)
{
    QueuedFrame queued;
    queued.classic = frame;
    enqueue(queued, channel);
}

void SingleCanSending::addFdFrame(CanFdTransmitData frame, int channel)
{
    QueuedFrame queued;
    queued.canFd = true;
    queued.fd = frame;
    enqueue(queued, channel);
}

void SingleCanSending::enqueue(const QueuedFrame& frame, int channel)
{
    if (!m_control.isRunning())
        return;
    Queue& queue = m_queues[channel ? 1 : 0];
    {
        std::lock_guard guard(queue.lock);
        if (int(queue.frames.size()) >= kQueueCapacity)
            return;
        queue.frames.push_back(frame);
    }
    std::lock_guard guard(m_wakeLock);
    m_wake.notify_one();
}

bool SingleCanSending::queuesEmpty() const
{
    return queuedFrames(0) == 0 && queuedFrames(1) == 0;
}

// Sends the channel's head frame; it leaves the queue only once the library took it, or
// at once when it is a CAN FD frame that the device's family cannot send. False when the
// queue was empty.
bool SingleCanSending::sendHead(int channel, const CanTarget& target)
{
    Queue& queue = m_queues[channel];
    QueuedFrame frame;
    {
        std::lock_guard guard(queue.lock);
        if (queue.frames.empty())
            return false;
        frame = queue.frames.front();
    }
    const int64_t handedAtUs = frameClockNowUs();
    const bool unsendable = frame.canFd && target.type != CanDeviceType::CanFd;
    const bool sent = !unsendable && transmitFrame(target, channel, frame.classic, frame.canFd ? &frame.fd : nullptr);
    if (sent || unsendable) {
        std::lock_guard guard(queue.lock);
        queue.frames.pop_front();
    }
    if (!sent)
        return true;
    if (frame.canFd)
        emit sigSendFdFrame(frame.fd, channel);
    else
        emit sigSendFrame(frame.classic, channel);
    std::lock_guard guard(m_sentFramesLock);
    if (m_sentFrames && frame.canFd)
        m_sentFrames->addSent(frame.fd, channel, handedAtUs);
    else if (m_sentFrames)
        m_sentFrames->addSent(frame.classic, channel, handedAtUs);
    return true;
}

void SingleCanSending::run()
{
    prepareSendingThread(false);
    int64_t last = monotonicNs();
    while (m_control.isRunning()) {
        // The spacing is a minimum, not a schedule.
        m_control.waitUntil(last + kPassSpacingNs, kPassSpacingNs);
        last = monotonicNs();

        const CanTarget target = m_target.get();
        const bool sent0 = sendHead(0, target);
        const bool sent1 = sendHead(1, target);
        if (!sent0 && !sent1) {
            std::unique_lock lock(m_wakeLock);
            m_wake.wait(lock, [this] { return !m_control.isRunning() || !queuesEmpty(); });
        }
    }
    markThreadEnd(this);
}
