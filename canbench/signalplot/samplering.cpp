/*
 * Stores samples in a fixed vector used as a ring, where m_first is the oldest slot and slot()
 * turns a logical index into a physical one. push fills free slots until the ring is full, then
 * overwrites the oldest and advances m_first. lowerBound's binary search, and so at and decimate,
 * rely on samples being pushed in time order. decimate finds its range with two lowerBound calls
 * and folds each sample into one pixel column.
 */
#include "canbench/signalplot/samplering.h"

#include <algorithm>

SampleRing::SampleRing(int capacity)
    : m_samples(size_t(std::max(capacity, 1)))
{
}

void SampleRing::push(const PlotSample& sample)
{
    if (m_size < capacity()) {
        // Not yet full: the ring still starts at m_first, so the new sample goes at logical index
        // m_size.
        m_samples[slot(m_size++)] = sample;
        return;
    }
    m_samples[m_first] = sample;
    m_first = (m_first + 1) % m_samples.size();
}

void SampleRing::clear()
{
    m_first = 0;
    m_size = 0;
}

int SampleRing::lowerBound(int64_t timeUs) const
{
    int low = 0;
    int high = m_size;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if ((*this)[middle].timeUs < timeUs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const PlotSample* SampleRing::at(int64_t timeUs) const
{
    // lowerBound(t + 1) is the first sample strictly after t, so the one before it is the last at
    // or before t; times 10, 20, 30 with t = 20 give index 2, hence the sample at 20.
    const int after = lowerBound(timeUs + 1);
    return after > 0 ? &(*this)[after - 1] : nullptr;
}

DecimatedSamples decimate(const SampleRing& ring, int64_t fromUs, int64_t toUs, int columns)
{
    DecimatedSamples result;
    if (columns <= 0 || toUs <= fromUs)
        return result;
    result.columns.resize(size_t(columns));
    const int first = ring.lowerBound(fromUs);
    // toUs is excluded: a sample exactly at toUs lands in after, not in a column.
    const int end = ring.lowerBound(toUs);
    if (first > 0)
        result.before = &ring[first - 1];
    if (end < ring.size())
        result.after = &ring[end];
    const double columnsPerUs = double(columns) / double(toUs - fromUs);
    for (int i = first; i < end; ++i) {
        const PlotSample& sample = ring[i];
        // The clamp catches rounding at the right edge; from 0 to 1000 over 100 columns, a sample
        // at 995 gives 99.5, truncated to column 99.
        const int column = std::min(columns - 1, int(double(sample.timeUs - fromUs) * columnsPerUs));
        PixelColumn& pixel = result.columns[size_t(column)];
        // The first sample in a column sets every field; later ones only widen the extremes and
        // replace last.
        if (pixel.samples++ == 0) {
            pixel.minimum = pixel.maximum = pixel.first = sample.value;
        } else {
            pixel.minimum = std::min(pixel.minimum, sample.value);
            pixel.maximum = std::max(pixel.maximum, sample.value);
        }
        pixel.last = sample.value;
    }
    return result;
}
