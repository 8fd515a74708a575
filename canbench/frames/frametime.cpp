#include "canbench/frames/frametime.h"

#include <chrono>

namespace {

int64_t steadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int64_t frameClockNowUs()
{
    static const int64_t wallMinusSteadyUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count()
        - steadyUs();
    return steadyUs() + wallMinusSteadyUs;
}

void AdapterClock::reset()
{
    m_anchored = false;
}

// The adapter's streams share its clock: all of them start again from here.
void AdapterClock::anchor(uint64_t adapterUs)
{
    for (uint64_t& last : m_last)
        last = 0;
    m_anchored = true;
    m_anchorAdapterUs = adapterUs;
    m_anchorUs = frameClockNowUs();
}

int64_t AdapterClock::toFrameTime(int stream, uint64_t adapterUs)
{
    uint64_t& last = m_last[stream >= 0 && stream < kStreams ? stream : 0];
    if (!m_anchored || adapterUs < last)
        anchor(adapterUs);
    last = adapterUs;
    return m_anchorUs + (int64_t(adapterUs) - int64_t(m_anchorAdapterUs));
}
