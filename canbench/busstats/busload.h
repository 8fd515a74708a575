#pragma once
// The load of one channel: the share of its time that frames occupy the bus, per window
// of fixed length, from each frame's exact duration and its own timestamp. A frame is
// taken to end at its timestamp (adapters stamp a frame once it is complete); its time is
// shared among the windows it spans, so that back-to-back frames read 100 %.

#include "canbench/busstats/framebits.h"

#include <cstdint>

class BusLoadMeter {
public:
    explicit BusLoadMeter(const BusBitRates& rates, int64_t windowNs = 1000000000);

    // A frame that ended at endNs. Timestamps do not go back by more than a window: the
    // time of a frame before the open window is not counted.
    void addFrame(const CanDisplayFrame& frame, int64_t endNs);
    // Ends the windows that are over at nowNs, so that a quiet bus reads 0 %.
    void advanceTo(int64_t nowNs);

    // The load of the last window that ended, and the highest since the start or reset,
    // in percent.
    double currentPercent() const { return m_current; }
    double peakPercent() const { return m_peak; }
    // Forgets every window; the next frame or advance opens a new one.
    void reset();

private:
    void open(int64_t timeNs);
    void closeWindow();

    BusBitRates m_rates;
    int64_t m_windowNs;
    bool m_opened = false;
    int64_t m_windowStart = 0;
    int64_t m_busyNs = 0;
    double m_current = 0;
    double m_peak = 0;
};
