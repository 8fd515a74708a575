#pragma once
// Where the times of a trace fall on the monotonic clock while it is replayed: the gaps
// between recorded times, divided by the speed. A pause stops the trace's time; a change
// of speed keeps the position reached and applies from there on.

#include <cstdint>

class ReplayClock {
public:
    // The trace time traceUs goes out at nowNs.
    void start(int64_t traceUs, int64_t nowNs, double speed);
    // When a frame recorded at traceUs is due. Times before the position are due at once.
    int64_t dueNs(int64_t traceUs) const;
    // The trace time reached at nowNs.
    int64_t positionUs(int64_t nowNs) const;

    void setSpeed(double speed, int64_t nowNs);
    void pause(int64_t nowNs);
    void resume(int64_t nowNs);
    bool isPaused() const { return m_paused; }
    double speed() const { return m_speed; }

private:
    void anchorAt(int64_t nowNs);

    int64_t m_anchorTraceUs = 0;
    int64_t m_anchorNs = 0;
    double m_speed = 1.0;
    bool m_paused = false;
};
