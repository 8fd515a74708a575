#include "canbench/sending/sendclock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#endif

#ifdef _WIN32
// sendclock_win.cpp: Windows sleeps in timer ticks of 15.6 ms unless asked for 1 ms.
void useFineTimerResolution();
void raiseSendingThreadPriority();
#endif

namespace {

// Until its sleeps have been measured, a thread polls from this long before the due
// instant: wake-ups from a timed sleep arrive late by up to some tens of microseconds
// here, by up to about a millisecond on Windows at 1 ms timer resolution.
#ifdef _WIN32
constexpr int64_t kInitialStretchNs = 1500000;
#else
constexpr int64_t kInitialStretchNs = 200000;
#endif
// Beyond the measured lateness; and the stretch never goes below the margin.
constexpr int64_t kStretchMarginNs = 50000;
// The CPU budget: at most this share of the period, and never more than the cap, is polled.
constexpr int64_t kStretchSharePercent = 10;
constexpr int64_t kMaxStretchNs = 1500000;

std::atomic<SendWaitPolicy> g_policy{SendWaitPolicy::SleepThenPoll};

} // namespace

int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setSendWaitPolicy(SendWaitPolicy policy)
{
    g_policy = policy;
}

void prepareSendingThread([[maybe_unused]] bool sleepsBetweenSends)
{
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (sleepsBetweenSends) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refused without the right: fine
    }
#elif defined(_WIN32)
    if (sleepsBetweenSends)
        raiseSendingThreadPriority();
#endif
}

PollStretch::PollStretch()
    : m_stretchNs(kInitialStretchNs)
{
}

void PollStretch::noteLateness(int64_t lateNs, int64_t periodNs)
{
    m_lateness[size_t(m_next)] = lateNs;
    m_next = (m_next + 1) % kSamples;
    m_count = std::min(m_count + 1, kSamples);
    std::array<int64_t, kSamples> recent = m_lateness;
    const auto p99 = recent.begin() + (m_count * 99) / 100;
    std::nth_element(recent.begin(), p99, recent.begin() + m_count);
    const int64_t budget = std::max(kStretchMarginNs, std::min(periodNs * kStretchSharePercent / 100, kMaxStretchNs));
    m_stretchNs = std::clamp(*p99 + kStretchMarginNs, kStretchMarginNs, budget);
}

SendLoopControl::SendLoopControl()
    : m_stretchNs(m_stretch.stretchNs())
{
}

void SendLoopControl::setRunning(bool running)
{
    {
        std::lock_guard guard(m_lock);
        m_running = running;
    }
    if (!running)
        m_stopped.notify_all();
}

void SendLoopControl::waitUntil(int64_t deadlineNs, int64_t periodNs)
{
#ifdef _WIN32
    static const bool fineTimer = (useFineTimerResolution(), true);
    (void)fineTimer;
#endif
    const int64_t sleepUntilNs = deadlineNs - m_stretch.stretchNs();
    if (g_policy == SendWaitPolicy::SleepThenPoll && periodNs >= kPollOnlyBelowNs && monotonicNs() < sleepUntilNs) {
        const std::chrono::steady_clock::time_point wakeUp{std::chrono::nanoseconds(sleepUntilNs)};
        bool stopped = false;
        {
            std::unique_lock lock(m_lock);
            stopped = m_stopped.wait_until(lock, wakeUp, [this] { return !m_running; });
        }
        if (!stopped) {
            m_stretch.noteLateness(std::max<int64_t>(0, monotonicNs() - sleepUntilNs), periodNs);
            m_stretchNs = m_stretch.stretchNs();
        }
    }
    while (m_running && monotonicNs() < deadlineNs) {}
}
