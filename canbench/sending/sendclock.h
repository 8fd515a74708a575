#pragma once
// The clock and the wait of the sending threads. A loop is due when the whole milliseconds
// elapsed on the monotonic nanosecond clock reach its period. Rather than poll the clock
// for the whole period, which holds a processor per running loop, the wait sleeps until
// shortly before the due instant and polls only the last stretch: the same precision at
// a small share of a core.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

int64_t monotonicNs();

enum class SendWaitPolicy {
    SleepThenPoll,
    Poll,   // poll the clock throughout; only for measuring the difference
};
void setSendWaitPolicy(SendWaitPolicy policy);

// The running flag of a sending loop and its wait; clearing the flag ends a wait at once.
class SendLoopControl {
public:
    void setRunning(bool running);
    bool isRunning() const { return m_running.load(); }
    // Returns at deadlineNs on the monotonic clock, or earlier once the flag is clear.
    void waitUntil(int64_t deadlineNs);

private:
    std::atomic<bool> m_running{false};
    std::mutex m_lock;
    std::condition_variable m_stopped;
};
