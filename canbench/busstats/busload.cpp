#include "canbench/busstats/busload.h"

#include <algorithm>

namespace {

// Rounds toward minus infinity, also for times before the clock's origin.
int64_t floorDiv(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

BusLoadMeter::BusLoadMeter(const BusBitRates& rates, int64_t windowNs)
    : m_rates(rates)
    , m_windowNs(std::max<int64_t>(windowNs, 1))
{
}

void BusLoadMeter::addFrame(const CanDisplayFrame& frame, int64_t endNs)
{
    const int64_t startNs = endNs - frameDurationNs(frame, m_rates);
    advanceTo(startNs);
    int64_t from = std::max(startNs, m_windowStart);
    while (endNs > m_windowStart + m_windowNs) {
        m_busyNs += m_windowStart + m_windowNs - from;
        closeWindow();
        from = m_windowStart;
    }
    m_busyNs += std::max<int64_t>(0, endNs - from);
}

void BusLoadMeter::advanceTo(int64_t nowNs)
{
    if (!m_opened) {
        open(nowNs);
        return;
    }
    if (nowNs < m_windowStart + m_windowNs)
        return;
    closeWindow();
    // Windows passed without a frame read 0 %; skipped at once however many there were.
    if (nowNs >= m_windowStart + m_windowNs) {
        m_current = 0;
        m_windowStart = floorDiv(nowNs, m_windowNs) * m_windowNs;
    }
}

void BusLoadMeter::reset()
{
    m_opened = false;
    m_busyNs = 0;
    m_current = 0;
    m_peak = 0;
}

void BusLoadMeter::open(int64_t timeNs)
{
    m_opened = true;
    m_windowStart = floorDiv(timeNs, m_windowNs) * m_windowNs;
    m_busyNs = 0;
}

void BusLoadMeter::closeWindow()
{
    m_current = 100.0 * double(m_busyNs) / double(m_windowNs);
    m_peak = std::max(m_peak, m_current);
    m_busyNs = 0;
    m_windowStart += m_windowNs;
}
