#pragma once
// What a receive thread has handed to its receiver: a bound on the frames handed over and
// not yet taken, so that batches beyond it are dropped and counted instead of piling up
// behind a receiver that cannot keep up; and the pace of the hand-overs. A thread gathers
// its passes for a few milliseconds before it hands them over, so that a busy bus costs
// the receiver a few hand-overs a second instead of one per pass and channel.

#include <QtGlobal>

#include <atomic>
#include <cstdint>

class ReceiveHandOff {
public:
    // The pause between a receive thread's passes. Every pass wakes the thread; the adapters
    // hold far more than a full bus brings in this time, and the display shows the frames
    // only every 100 ms.
    static constexpr unsigned long kPassPauseMs = 5;
    // The frames of a pass go with the next hand-over once this long has passed since the
    // first frame gathered, or at once when a batch is full.
    static constexpr int64_t kGatherUs = 20000;

    // 0, the default, means no bound.
    void setLimit(int frames) { m_limit = frames; }
    void taken(int count) { m_inFlight -= count; }
    quint64 dropped() const { return m_dropped; }

    // Counts the frames as handed over, or drops and counts them beyond the bound.
    bool admit(int count)
    {
        const int limit = m_limit;
        if (limit > 0 && m_inFlight + count > limit) {
            m_dropped += quint64(count);
            return false;
        }
        m_inFlight += count;
        return true;
    }

    // On the receive thread: frames were gathered at nowUs, to be handed over when due.
    void noteGathered(int64_t nowUs)
    {
        if (!m_gathering) {
            m_gathering = true;
            m_firstUs = nowUs;
        }
    }
    bool due(int64_t nowUs, bool batchFull) const
    {
        return m_gathering && (batchFull || nowUs - m_firstUs >= kGatherUs);
    }
    void handedOver() { m_gathering = false; }

private:
    std::atomic<int> m_limit{0};
    std::atomic<int> m_inFlight{0};
    std::atomic<quint64> m_dropped{0};
    bool m_gathering = false;
    int64_t m_firstUs = 0;
};
