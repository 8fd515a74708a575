#include "canbench/busstats/framestats.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kNsPerUs = 1000;

int64_t windowStartOf(int64_t timeUs)
{
    const int64_t window = FrameStatistics::kRateWindowUs;
    const int64_t quotient = timeUs / window;
    return (quotient * window > timeUs ? quotient - 1 : quotient) * window;
}

} // namespace

double FrameStatsRow::jitterUs() const
{
    return count > 1 ? std::sqrt(m_squares / double(count - 1)) : 0.0;
}

void FrameStatsRow::add(int64_t timeUs, int frameLength)
{
    length = frameLength;
    if (count == 0) {
        firstUs = timeUs;
        m_secondStart = windowStartOf(timeUs);
    } else {
        const int64_t period = timeUs - lastUs;
        const uint64_t periods = count; // this one included
        const double delta = double(period) - meanPeriodUs;
        meanPeriodUs += delta / double(periods);
        m_squares += delta * (double(period) - meanPeriodUs);
        minPeriodUs = periods == 1 ? period : std::min(minPeriodUs, period);
        maxPeriodUs = periods == 1 ? period : std::max(maxPeriodUs, period);
        advanceTo(timeUs);
    }
    lastUs = timeUs;
    ++count;
    ++m_secondCount;
}

void FrameStatsRow::advanceTo(int64_t nowUs)
{
    if (count == 0 || nowUs < m_secondStart + FrameStatistics::kRateWindowUs)
        return;
    // A second without frames in between reads 0.
    const bool next = nowUs < m_secondStart + 2 * FrameStatistics::kRateWindowUs;
    framesPerSecond = next ? m_secondCount : 0;
    m_secondCount = 0;
    m_secondStart = windowStartOf(nowUs);
}

void FrameStatistics::setBitRates(const BusBitRates& rates)
{
    m_rates = rates;
    for (BusLoadMeter& meter : m_meters)
        meter = BusLoadMeter(rates);
}

void FrameStatistics::addFrames(const std::vector<CanDisplayFrame>& frames)
{
    for (const CanDisplayFrame& frame : frames) {
        const FrameStatsKey key{frame.channel, frame.identifier, frame.extended != 0};
        auto found = m_index.find(key);
        if (found == m_index.end()) {
            found = m_index.emplace(key, m_rows.size()).first;
            m_rows.emplace_back().key = key;
        }
        m_rows[found->second].add(frame.timeUs, frame.length);
        meter(frame.channel).addFrame(frame, frame.timeUs * kNsPerUs);
    }
}

void FrameStatistics::advanceTo(int64_t nowUs)
{
    for (FrameStatsRow& row : m_rows)
        row.advanceTo(nowUs);
    for (size_t channel = 0; channel < m_meters.size(); ++channel) {
        if (m_seen[channel])
            m_meters[channel].advanceTo(nowUs * kNsPerUs);
    }
}

void FrameStatistics::reset()
{
    m_rows.clear();
    m_index.clear();
    m_meters.clear();
    m_seen.clear();
}

std::vector<int> FrameStatistics::channels() const
{
    std::vector<int> seen;
    for (size_t channel = 0; channel < m_seen.size(); ++channel) {
        if (m_seen[channel])
            seen.push_back(int(channel));
    }
    return seen;
}

const BusLoadMeter* FrameStatistics::load(int channel) const
{
    return channel >= 0 && size_t(channel) < m_seen.size() && m_seen[size_t(channel)] ? &m_meters[size_t(channel)]
                                                                                      : nullptr;
}

BusLoadMeter& FrameStatistics::meter(int channel)
{
    if (size_t(channel) >= m_meters.size()) {
        m_meters.resize(size_t(channel) + 1, BusLoadMeter(m_rates));
        m_seen.resize(size_t(channel) + 1, false);
    }
    m_seen[size_t(channel)] = true;
    return m_meters[size_t(channel)];
}
