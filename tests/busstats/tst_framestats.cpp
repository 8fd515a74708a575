#include "canbench/busstats/framestats.h"

#include <QTest>

#include <cmath>

namespace {

constexpr qint64 kMs = 1000;
constexpr qint64 kSecond = 1000 * kMs;

CanDisplayFrame frameAt(qint64 timeUs, quint32 identifier = 0x100, int channel = 0, bool extended = false,
                        int length = 8)
{
    CanDisplayFrame frame{};
    frame.identifier = identifier;
    frame.channel = uint8_t(channel);
    frame.extended = extended;
    frame.length = uint8_t(length);
    frame.protocol = FrameProtocol::Can;
    frame.timeUs = timeUs;
    return frame;
}

std::vector<CanDisplayFrame> everyPeriod(qint64 first, qint64 period, int count, quint32 identifier = 0x100,
                                         int channel = 0)
{
    std::vector<CanDisplayFrame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(frameAt(first + i * period, identifier, channel));
    return frames;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<qint64>)

class TestFrameStats : public QObject {
    Q_OBJECT

private slots:
    void periodsOfOneIdentifier_data();
    void periodsOfOneIdentifier();
    void batchesAddUpLikeOneRun();
    void channelIdentifierAndFormatKeepRowsApart();
    void framesPerSecondOfTheLastWholeSecond();
    void loadPerChannelAtTheChosenRates();
    void resetForgetsEverything();
};

void TestFrameStats::periodsOfOneIdentifier_data()
{
    QTest::addColumn<std::vector<qint64>>("times");
    QTest::addColumn<double>("mean");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<double>("jitter");

    QTest::newRow("one frame: no period yet") << std::vector<qint64>{5 * kMs} << 0.0 << qint64(0) << qint64(0) << 0.0;
    QTest::newRow("steady 10 ms") << std::vector<qint64>{0, 10 * kMs, 20 * kMs, 30 * kMs} << 10000.0 << 10 * kMs
                                  << 10 * kMs << 0.0;
    // Periods 8, 12 and 10 ms: deviations -2, 2, 0 ms, variance 8/3 ms^2.
    QTest::newRow("jittering around 10 ms")
        << std::vector<qint64>{0, 8 * kMs, 20 * kMs, 30 * kMs} << 10000.0 << 8 * kMs << 12 * kMs << std::sqrt(8e6 / 3);
    // Periods 1 and 3 ms: mean 2, deviation 1 each.
    QTest::newRow("times before the clock's origin")
        << std::vector<qint64>{-4 * kMs, -3 * kMs, 0} << 2000.0 << kMs << 3 * kMs << 1000.0;
}

void TestFrameStats::periodsOfOneIdentifier()
{
    QFETCH(std::vector<qint64>, times);
    QFETCH(double, mean);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    QFETCH(double, jitter);

    std::vector<CanDisplayFrame> frames;
    for (qint64 time : times)
        frames.push_back(frameAt(time));
    FrameStatistics stats;
    stats.addFrames(frames);
    QCOMPARE(stats.rows().size(), size_t(1));
    const FrameStatsRow& row = stats.rows().front();
    QCOMPARE(row.count, quint64(times.size()));
    QCOMPARE(row.firstUs, times.front());
    QCOMPARE(row.lastUs, times.back());
    QCOMPARE(row.meanPeriodUs, mean);
    QCOMPARE(row.minPeriodUs, minimum);
    QCOMPARE(row.maxPeriodUs, maximum);
    QVERIFY2(std::abs(row.jitterUs() - jitter) < 1e-6, qPrintable(QString::number(row.jitterUs())));
}

// The panel hands frames over in batches: a period spans the edge between two.
void TestFrameStats::batchesAddUpLikeOneRun()
{
    FrameStatistics whole;
    FrameStatistics batched;
    const std::vector<CanDisplayFrame> frames = {frameAt(0), frameAt(9 * kMs), frameAt(21 * kMs), frameAt(30 * kMs),
                                                 frameAt(41 * kMs)};
    whole.addFrames(frames);
    batched.addFrames({frames.begin(), frames.begin() + 2});
    batched.addFrames({frames.begin() + 2, frames.end()});
    const FrameStatsRow& a = whole.rows().front();
    const FrameStatsRow& b = batched.rows().front();
    QCOMPARE(b.count, a.count);
    QCOMPARE(b.meanPeriodUs, a.meanPeriodUs);
    QCOMPARE(b.minPeriodUs, 9 * kMs);
    QCOMPARE(b.maxPeriodUs, 12 * kMs);
    QCOMPARE(b.jitterUs(), a.jitterUs());
}

void TestFrameStats::channelIdentifierAndFormatKeepRowsApart()
{
    FrameStatistics stats;
    stats.addFrames({frameAt(0, 0x200, 1), frameAt(1 * kMs, 0x200, 0), frameAt(2 * kMs, 0x200, 0, true, 3),
                     frameAt(3 * kMs, 0x200, 1), frameAt(5 * kMs, 0x200, 0)});
    const std::vector<FrameStatsRow>& rows = stats.rows();
    QCOMPARE(rows.size(), size_t(3));
    // In the order first seen.
    QCOMPARE(int(rows[0].key.channel), 1);
    QCOMPARE(rows[0].count, quint64(2));
    QCOMPARE(rows[0].meanPeriodUs, 3000.0);
    QCOMPARE(int(rows[1].key.channel), 0);
    QVERIFY(!rows[1].key.extended);
    QCOMPARE(rows[1].meanPeriodUs, 4000.0);
    QVERIFY(rows[2].key.extended);
    QCOMPARE(rows[2].count, quint64(1));
    QCOMPARE(rows[2].length, 3);
    QCOMPARE(stats.channels(), (std::vector<int>{0, 1}));
}

// 10 ms frames from 0 to 2.49 s: the first second holds 100, the third 50 once it is over,
// and a quiet second reads 0.
void TestFrameStats::framesPerSecondOfTheLastWholeSecond()
{
    FrameStatistics stats;
    stats.addFrames(everyPeriod(0, 10 * kMs, 101));
    QCOMPARE(stats.rows().front().framesPerSecond, 100);
    stats.addFrames(everyPeriod(1010 * kMs, 10 * kMs, 149));
    stats.advanceTo(2999 * kMs);
    QCOMPARE(stats.rows().front().framesPerSecond, 100);
    stats.advanceTo(3 * kSecond);
    QCOMPARE(stats.rows().front().framesPerSecond, 50);
    stats.advanceTo(5 * kSecond);
    QCOMPARE(stats.rows().front().framesPerSecond, 0);
}

// An empty classic frame takes 53 bits: 106 us at 500 kbit/s, 212 us at 250 kbit/s. One
// every 200 us for a second on CAN2, then one every 400 us at the lower rate: 53 % each
// time. CAN1 stays unseen.
void TestFrameStats::loadPerChannelAtTheChosenRates()
{
    const auto emptyFrames = [](qint64 first, qint64 period, int count) {
        std::vector<CanDisplayFrame> frames = everyPeriod(first, period, count, 0, 1);
        for (CanDisplayFrame& frame : frames)
            frame.length = 0;
        return frames;
    };
    FrameStatistics stats;
    QCOMPARE(stats.bitRates().nominal, qint64(500000));
    stats.addFrames(emptyFrames(200, 200, 5000));
    stats.advanceTo(1 * kSecond);
    QCOMPARE(stats.load(0), nullptr);
    QVERIFY(stats.load(1));
    QCOMPARE(stats.load(1)->currentPercent(), 53.0);

    stats.setBitRates({250000, 1000000});
    QCOMPARE(stats.load(1)->peakPercent(), 0.0);
    stats.addFrames(emptyFrames(1 * kSecond + 400, 400, 2500));
    stats.advanceTo(2 * kSecond);
    QCOMPARE(stats.load(1)->currentPercent(), 53.0);
}

void TestFrameStats::resetForgetsEverything()
{
    FrameStatistics stats;
    stats.setBitRates({250000, 1000000});
    stats.addFrames(everyPeriod(0, 10 * kMs, 10, 0x1, 0));
    stats.reset();
    QVERIFY(stats.rows().empty());
    QVERIFY(stats.channels().empty());
    QCOMPARE(stats.bitRates().nominal, qint64(250000));
    stats.addFrames({frameAt(7 * kSecond, 0x1, 0)});
    QCOMPARE(stats.rows().front().count, quint64(1));
    QCOMPARE(stats.rows().front().firstUs, 7 * kSecond);
}

QTEST_GUILESS_MAIN(TestFrameStats)
#include "tst_framestats.moc"
