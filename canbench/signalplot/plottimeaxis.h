#pragma once
// The time window a plot shows: a span ending at the newest sample while it follows the
// bus, or wherever zoom and pan put it. Qt-free.

#include <cstdint>

class PlotTimeAxis {
public:
    static constexpr int64_t kMinimumSpanUs = 1000;           // 1 ms
    static constexpr int64_t kMaximumSpanUs = 3600000000LL;  // an hour

    int64_t fromUs() const { return m_endUs - m_spanUs; }
    int64_t toUs() const { return m_endUs; }
    int64_t spanUs() const { return m_spanUs; }
    bool following() const { return m_following; }

    // While following, the window ends at the newest time.
    void setNewest(int64_t timeUs);
    // Stops or resumes following; resuming jumps to the newest time.
    void setFollowing(bool following);
    // Spans factor times as much (below 1 zooms in), keeping anchorUs where it is on screen.
    // While following, the end stays at the newest time.
    void zoom(double factor, int64_t anchorUs);
    // Moves the window by deltaUs (later for a positive delta) and stops following.
    void pan(int64_t deltaUs);
    void setSpan(int64_t spanUs);

private:
    int64_t m_spanUs = 10000000; // 10 s
    int64_t m_endUs = 0;
    int64_t m_newestUs = 0;
    bool m_following = true;
};
