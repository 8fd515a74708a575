#include "canbench/signalplot/plottimeaxis.h"
#include "canbench/signalplot/samplering.h"

#include <QTest>

namespace {

SampleRing ringOf(const std::vector<PlotSample>& samples, int capacity)
{
    SampleRing ring(capacity);
    for (const PlotSample& sample : samples)
        ring.push(sample);
    return ring;
}

} // namespace

class TestSampleRing : public QObject {
    Q_OBJECT

private slots:
    void fullRingDropsTheOldest();
    void lookUpByTime();
    void decimatePerPixelColumn();
    void decimateOutsideTheSamples();
    void timeAxisFollowsZoomsAndPans();
};

// Capacity 4, six samples: the first two are gone and nothing grows.
void TestSampleRing::fullRingDropsTheOldest()
{
    SampleRing ring = ringOf({{10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}, {60, 6}}, 4);
    QCOMPARE(ring.size(), 4);
    QCOMPARE(ring.capacity(), 4);
    QCOMPARE(ring[0].timeUs, qint64(30));
    QCOMPARE(ring[3].value, 6.0);
    QCOMPARE(ring.newest().timeUs, qint64(60));
    ring.clear();
    QVERIFY(ring.empty());
    ring.push({70, 7});
    QCOMPARE(ring[0].value, 7.0);
}

// Across the ring's wrap: the first at or after a time, and the last at or before one.
void TestSampleRing::lookUpByTime()
{
    const SampleRing ring = ringOf({{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}}, 5);
    const struct {
        qint64 time;
        int lowerBound;
        double valueAt; // -1: none
    } table[] = {{0, 0, -1}, {10, 0, 1}, {15, 1, 1}, {20, 1, 2}, {49, 4, 4}, {50, 4, 5}, {99, 5, 5}};
    for (const auto& row : table) {
        QCOMPARE(ring.lowerBound(row.time), row.lowerBound);
        const PlotSample* at = ring.at(row.time);
        QCOMPARE(at ? at->value : -1.0, row.valueAt);
    }
}

// Ten samples 1 ms apart in range, over five columns of 2 ms: each column holds two, keeps their
// extremes and their order; the samples beside the range are handed on.
void TestSampleRing::decimatePerPixelColumn()
{
    const std::vector<double> values = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
    SampleRing ring(100);
    for (size_t i = 0; i < values.size(); ++i)
        ring.push({qint64(i) * 1000 - 1000, values[i]});
    const DecimatedSamples decimated = decimate(ring, 0, 10000, 5);
    QCOMPARE(decimated.columns.size(), size_t(5));
    const struct {
        double minimum, maximum, first, last;
    } expected[] = {{1, 4, 1, 4}, {1, 5, 1, 5}, {2, 9, 9, 2}, {5, 6, 6, 5}, {3, 5, 3, 5}};
    for (size_t i = 0; i < 5; ++i) {
        const PixelColumn& column = decimated.columns[i];
        QCOMPARE(column.samples, 2);
        QCOMPARE(column.minimum, expected[i].minimum);
        QCOMPARE(column.maximum, expected[i].maximum);
        QCOMPARE(column.first, expected[i].first);
        QCOMPARE(column.last, expected[i].last);
    }
    QVERIFY(decimated.before && decimated.after);
    QCOMPARE(decimated.before->value, 3.0);
    QCOMPARE(decimated.after->value, 8.0);
}

// A million samples over 100 columns still reduce to the columns' extremes; a range
// with none gives empty columns but the sample before it.
void TestSampleRing::decimateOutsideTheSamples()
{
    SampleRing ring(1000000);
    for (int i = 0; i < 1000000; ++i)
        ring.push({i, double(i % 1000)});
    const DecimatedSamples all = decimate(ring, 0, 1000000, 100);
    for (const PixelColumn& column : all.columns) {
        QCOMPARE(column.samples, 10000);
        QCOMPARE(column.minimum, 0.0);
        QCOMPARE(column.maximum, 999.0);
    }
    const DecimatedSamples later = decimate(ring, 2000000, 3000000, 10);
    QVERIFY(
        std::all_of(later.columns.begin(), later.columns.end(), [](const PixelColumn& c) { return c.samples == 0; }));
    QCOMPARE(later.before->timeUs, qint64(999999));
    QVERIFY(!later.after);
    QVERIFY(decimate(ring, 10, 10, 10).columns.empty());
}

void TestSampleRing::timeAxisFollowsZoomsAndPans()
{
    PlotTimeAxis axis;
    axis.setSpan(10000000);
    axis.setNewest(50000000);
    QCOMPARE(axis.fromUs(), qint64(40000000));
    // Zooming in while following keeps the newest time at the right edge.
    axis.zoom(0.5, 42000000);
    QCOMPARE(axis.toUs(), qint64(50000000));
    QCOMPARE(axis.spanUs(), qint64(5000000));
    // Panning stops following: new samples no longer move the window.
    axis.pan(-1000000);
    QVERIFY(!axis.following());
    axis.setNewest(60000000);
    QCOMPARE(axis.toUs(), qint64(49000000));
    // Anchored zoom out of [44 s, 49 s): the anchor 1/5 into the window stays there.
    axis.zoom(2.0, 45000000);
    QCOMPARE(axis.fromUs(), qint64(43000000));
    QCOMPARE(axis.toUs(), qint64(53000000));
    axis.zoom(1e-9, 45000000);
    QCOMPARE(axis.spanUs(), PlotTimeAxis::kMinimumSpanUs);
    axis.setFollowing(true);
    QCOMPARE(axis.toUs(), qint64(60000000));
}

QTEST_GUILESS_MAIN(TestSampleRing)
#include "tst_samplering.moc"
