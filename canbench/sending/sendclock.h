#pragma once
// The clock and the wait of the sending threads. A loop is due when the whole milliseconds
// elapsed on the monotonic nanosecond clock reach its period. Rather than poll the clock
// for the whole period, which holds a processor per running loop, the wait sleeps until
// shortly before the due instant and polls only the last stretch: the same precision at
// a small share of a core. The stretch follows how late this thread's own sleeps wake:
// it covers their recent 99th percentile and a margin, within a share of the period.

#include <array>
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

// Waits shorter than this are polled throughout: a sleep would cost more than it saves.
constexpr int64_t kPollOnlyBelowNs = 2000000;

// Asks, on the calling sending thread, for the system's finest timer slack and, for a
// thread that sleeps between its sends, for a real-time scheduling class where the
// system grants it (otherwise it runs as before); on Windows, for a raised priority.
void prepareSendingThread(bool sleepsBetweenSends);

// The stretch before a due instant that a wait polls: the recent 99th percentile of how
// late its sleeps woke, plus a margin, within a budget of at most a tenth of the period
// and never more than 1.5 ms. One thread uses it.
class PollStretch {
public:
    PollStretch();
    int64_t stretchNs() const { return m_stretchNs; }
    void noteLateness(int64_t lateNs, int64_t periodNs);

private:
    static constexpr int kSamples = 200;

    int64_t m_stretchNs;
    std::array<int64_t, kSamples> m_lateness{};  // a ring
    int m_count = 0;
    int m_next = 0;
};

// The running flag of a sending loop and its wait; clearing the flag ends a wait at once.
class SendLoopControl {
public:
    SendLoopControl();

    void setRunning(bool running);
    bool isRunning() const { return m_running.load(); }
    // Returns at deadlineNs on the monotonic clock, or earlier once the flag is clear. The
    // period bounds the share of it that is polled. On the loop's thread.
    void waitUntil(int64_t deadlineNs, int64_t periodNs);
    // The stretch before a due instant that is polled rather than slept through.
    int64_t pollStretchNs() const { return m_stretchNs.load(); }

private:
    std::atomic<bool> m_running{false};
    std::mutex m_lock;
    std::condition_variable m_stopped;
    PollStretch m_stretch;                  // the loop's thread's
    std::atomic<int64_t> m_stretchNs;       // its value, for any thread
};
