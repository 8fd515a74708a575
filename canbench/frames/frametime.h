#pragma once
// Frame times: microseconds since the epoch (UTC), the one time that every frame carries.
// The host's monotonic clock is mapped once to the wall clock, so that frame times keep
// their distances when the system clock is set; an adapter's own clock is mapped onto it.
// Qt-free.

#include <cstdint>

// Now, on the host's monotonic clock mapped to the wall clock (anchored on first use).
int64_t frameClockNowUs();

// Maps an adapter's time stamps to frame times. The first stamp after reset() is anchored
// to the host's frame clock at that moment; later stamps keep their distance to it, so the
// gaps between frames are the adapter's. A stamp earlier than the previous one of its
// stream (the adapter's clock restarted or wrapped) anchors afresh. One thread uses it.
class AdapterClock {
public:
    static constexpr int kStreams = 4;

    void reset();
    // The stream (0..kStreams-1) is one queue of the adapter whose stamps only grow.
    int64_t toFrameTime(int stream, uint64_t adapterUs);

private:
    void anchor(uint64_t adapterUs);

    bool m_anchored = false;
    uint64_t m_anchorAdapterUs = 0;
    int64_t m_anchorUs = 0;
    uint64_t m_last[kStreams] = {};
};
