#pragma once
// The history of one plotted signal: samples in a ring of fixed capacity, the oldest
// overwritten once it is full, so that a long recording never grows. Samples come in the
// order of their times. Qt-free.

#include <cstdint>
#include <vector>

struct PlotSample {
    int64_t timeUs = 0;
    double value = 0;
};

class SampleRing {
public:
    explicit SampleRing(int capacity);

    int capacity() const { return int(m_samples.size()); }
    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Sample i, the oldest first.
    const PlotSample& operator[](int i) const { return m_samples[slot(i)]; }
    const PlotSample& newest() const { return (*this)[m_size - 1]; }

    void push(const PlotSample& sample);
    void clear();

    // The index of the first sample at or after timeUs (size() if none).
    int lowerBound(int64_t timeUs) const;
    // The last sample at or before timeUs; nullptr before the first.
    const PlotSample* at(int64_t timeUs) const;

private:
    size_t slot(int i) const { return (m_first + size_t(i)) % m_samples.size(); }

    std::vector<PlotSample> m_samples;
    size_t m_first = 0;
    int m_size = 0;
};

// What one pixel column of a plot shows: the samples whose times fall into it, as their
// extremes and their first and last value (a line enters at the first and leaves at the
// last).
struct PixelColumn {
    int samples = 0;
    double minimum = 0;
    double maximum = 0;
    double first = 0;
    double last = 0;
};

struct DecimatedSamples {
    std::vector<PixelColumn> columns;
    // The samples just outside the range, where there are: the line comes in from the one
    // before and goes on to the one after.
    const PlotSample* before = nullptr;
    const PlotSample* after = nullptr;
};

// The samples of [fromUs, toUs) over columns pixel columns of equal width. The work is
// one pass over the samples in range, whatever their number.
DecimatedSamples decimate(const SampleRing& ring, int64_t fromUs, int64_t toUs, int columns);
