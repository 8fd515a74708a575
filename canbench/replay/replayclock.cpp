#include "canbench/replay/replayclock.h"

#include <cmath>

void ReplayClock::start(int64_t traceUs, int64_t nowNs, double speed)
{
    m_anchorTraceUs = traceUs;
    m_anchorNs = nowNs;
    m_speed = speed;
    m_paused = false;
}

int64_t ReplayClock::dueNs(int64_t traceUs) const
{
    return m_anchorNs + std::llround(double(traceUs - m_anchorTraceUs) * 1000.0 / m_speed);
}

int64_t ReplayClock::positionUs(int64_t nowNs) const
{
    if (m_paused)
        return m_anchorTraceUs;
    return m_anchorTraceUs + std::llround(double(nowNs - m_anchorNs) * m_speed / 1000.0);
}

void ReplayClock::anchorAt(int64_t nowNs)
{
    m_anchorTraceUs = positionUs(nowNs);
    m_anchorNs = nowNs;
}

void ReplayClock::setSpeed(double speed, int64_t nowNs)
{
    anchorAt(nowNs);
    m_speed = speed;
}

void ReplayClock::pause(int64_t nowNs)
{
    if (m_paused)
        return;
    anchorAt(nowNs);
    m_paused = true;
}

void ReplayClock::resume(int64_t nowNs)
{
    if (!m_paused)
        return;
    m_paused = false;
    m_anchorNs = nowNs;
}
