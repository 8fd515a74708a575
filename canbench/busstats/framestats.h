#pragma once
// Per-identifier timing of the bus: how often each frame comes, how steadily, and the load
// of each channel. Everything is worked out from the frames' own times, a few operations
// per frame, so that a full bus costs the GUI thread little. No Qt.

#include "canbench/busstats/busload.h"
#include "canbench/frames/canrecords.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct FrameStatsKey {
    uint8_t channel = 0;
    uint32_t identifier = 0;
    bool extended = false;

    bool operator==(const FrameStatsKey& other) const
    {
        return channel == other.channel && identifier == other.identifier && extended == other.extended;
    }
};

// One identifier of one channel. Periods are the gaps between consecutive frames; the
// period figures are 0 until the second frame.
struct FrameStatsRow {
    FrameStatsKey key;
    uint64_t count = 0;
    int64_t firstUs = 0;
    int64_t lastUs = 0;
    int length = 0; // of the last frame
    double meanPeriodUs = 0;
    int64_t minPeriodUs = 0;
    int64_t maxPeriodUs = 0;
    // Frames in the last whole second of frame time that ended.
    int framesPerSecond = 0;

    // Standard deviation of the periods (population).
    double jitterUs() const;

private:
    friend class FrameStatistics;
    void add(int64_t timeUs, int frameLength);
    void advanceTo(int64_t nowUs);

    double m_squares = 0; // Welford's running sum of squared deviations
    int64_t m_secondStart = 0;
    int m_secondCount = 0;
};

class FrameStatistics {
public:
    static constexpr int64_t kRateWindowUs = 1000000;

    // Rates for the load of every channel, now and for channels seen later; the load
    // figures start afresh.
    void setBitRates(const BusBitRates& rates);
    BusBitRates bitRates() const { return m_rates; }

    // Frames in the order of their times.
    void addFrames(const std::vector<CanDisplayFrame>& frames);
    // Ends the rate and load windows that are over at nowUs (frame time), so that an
    // identifier or a bus gone quiet reads 0.
    void advanceTo(int64_t nowUs);
    void reset();

    // Rows in the order their identifiers were first seen: a row keeps its index until reset.
    const std::vector<FrameStatsRow>& rows() const { return m_rows; }
    // The channels seen so far, ascending, and the load of one of them (nullptr if unseen).
    std::vector<int> channels() const;
    const BusLoadMeter* load(int channel) const;

private:
    struct KeyHash {
        size_t operator()(const FrameStatsKey& key) const
        {
            return std::hash<uint64_t>()((uint64_t(key.channel) << 40) | (uint64_t(key.extended) << 32)
                                         | key.identifier);
        }
    };

    BusLoadMeter& meter(int channel);

    BusBitRates m_rates;
    std::vector<FrameStatsRow> m_rows;
    std::unordered_map<FrameStatsKey, size_t, KeyHash> m_index;
    std::vector<BusLoadMeter> m_meters; // by channel number
    std::vector<bool> m_seen;           // by channel number
};
