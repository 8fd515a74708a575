#include "canbench/sending/periodicsender.h"

#include "canbench/frames/framemetatypes.h"
#include "canbench/frames/threadend.h"

namespace {

constexpr int64_t kNsPerMs = 1000000;

} // namespace

PeriodicSender::PeriodicSender(QObject* parent)
    : QThread(parent)
{
    registerFrameMetaTypes();
}

PeriodicSender::~PeriodicSender()
{
    stopAndWait();
}

void PeriodicSender::stopAndWait()
{
    m_control.setRunning(false);
    wait();
    acceptThreadEnd(this);
}

void PeriodicSender::setFrame(const VCI_CAN_OBJ& frame)
{
    std::lock_guard guard(m_settingsLock);
    m_frame = frame;
}

void PeriodicSender::setChannel(int channel)
{
    std::lock_guard guard(m_settingsLock);
    m_channel = channel;
}

void PeriodicSender::setCountAndPeriod(int count, int periodMs)
{
    std::lock_guard guard(m_settingsLock);
    m_count = count;
    m_periodMs = periodMs;
}

void PeriodicSender::start()
{
    // A loop that is still ending would otherwise swallow this start.
    stopAndWait();
    m_control.setRunning(true);
    QThread::start();
}

void PeriodicSender::stop()
{
    m_control.setRunning(false);
}

// Count 0 never reaches 0 again: it sends until stopped.
bool PeriodicSender::countDown()
{
    std::lock_guard guard(m_settingsLock);
    return m_count > 0 && --m_count == 0;
}

// A loop that sleeps between its sends asks for a real-time class; one that polls
// throughout keeps the ordinary one, so that it cannot starve the rest of the system.
void PeriodicSender::run()
{
    int64_t startPeriodMs;
    {
        std::lock_guard guard(m_settingsLock);
        startPeriodMs = m_periodMs;
    }
    prepareSendingThread(startPeriodMs * kNsPerMs >= kPollOnlyBelowNs);
    int64_t last = monotonicNs();
    while (m_control.isRunning()) {
        VCI_CAN_OBJ frame;
        int channel;
        int64_t periodMs;
        {
            std::lock_guard guard(m_settingsLock);
            frame = m_frame;
            channel = m_channel;
            periodMs = m_periodMs;
        }
        if (periodMs != 0 && (monotonicNs() - last) / kNsPerMs < periodMs) {
            m_control.waitUntil(last + periodMs * kNsPerMs, periodMs * kNsPerMs);
            continue;
        }
        last = monotonicNs();
        if (!sendOnce(frame, channel))
            continue;
        emit sendOne();
        if (countDown()) {
            m_control.setRunning(false);
            emit sendFinished();
        }
    }
    markThreadEnd(this);
}
