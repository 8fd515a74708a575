#include "canbench/sending/sendclock.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
// sendclock_win.cpp: Windows sleeps in timer ticks of 15.6 ms unless asked for 1 ms.
void useFineTimerResolution();
#endif

namespace {

// Wake-ups from a timed sleep arrive late by up to some tens of microseconds here, by up
// to about a millisecond on Windows at 1 ms timer resolution; poll from this long before
// the due instant.
#ifdef _WIN32
constexpr int64_t kPollStretchNs = 1500000;
#else
constexpr int64_t kPollStretchNs = 200000;
#endif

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

void SendLoopControl::setRunning(bool running)
{
    {
        std::lock_guard guard(m_lock);
        m_running = running;
    }
    if (!running)
        m_stopped.notify_all();
}

void SendLoopControl::waitUntil(int64_t deadlineNs)
{
#ifdef _WIN32
    static const bool fineTimer = (useFineTimerResolution(), true);
    (void)fineTimer;
#endif
    const int64_t sleepUntilNs = deadlineNs - kPollStretchNs;
    if (g_policy == SendWaitPolicy::SleepThenPoll && monotonicNs() < sleepUntilNs) {
        const std::chrono::steady_clock::time_point wakeUp{std::chrono::nanoseconds(sleepUntilNs)};
        std::unique_lock lock(m_lock);
        m_stopped.wait_until(lock, wakeUp, [this] { return !m_running; });
    }
    while (m_running && monotonicNs() < deadlineNs) {}
}
