#include "canbench/busstats/busload.h"

#include <QTest>

namespace {

constexpr qint64 kUs = 1000;
constexpr qint64 kMs = 1000 * kUs;

// At 500 kbit/s: 53 bits, 106 us (SOF, id 0x000, RTR, IDE, r0, DLC 0 and CRC 0 are 34
// zeros with 6 stuff bits, and 13 more).
CanDisplayFrame emptyFrame()
{
    CanDisplayFrame frame{};
    frame.protocol = FrameProtocol::Can;
    return frame;
}

// 29 bits at 500 kbit/s and 550 at 5 Mbit/s: 168 us.
CanDisplayFrame fdFrame()
{
    CanDisplayFrame frame{};
    frame.identifier = 0x555;
    frame.protocol = FrameProtocol::CanFdBrs;
    frame.length = 64;
    std::fill_n(frame.data, 64, 0x55);
    return frame;
}

// count frames, the first ending at firstEnd, then one every period.
void feed(BusLoadMeter& meter, const CanDisplayFrame& frame, qint64 firstEnd, qint64 period, int count)
{
    for (int i = 0; i < count; ++i)
        meter.addFrame(frame, firstEnd + i * period);
}

} // namespace

class TestBusLoad : public QObject {
    Q_OBJECT

private slots:
    void backToBackFramesFillTheBus();
    void framesAcrossWindowEdgesAreShared_data();
    void framesAcrossWindowEdgesAreShared();
    void peakStaysAfterTheBurst();
    void canFdPhasesAtTheirRates();
};

// 106 us frames end to end: 9 whole frames and 46 us of the tenth fill the first
// millisecond, and so on; every window is exactly full, none more.
void TestBusLoad::backToBackFramesFillTheBus()
{
    BusLoadMeter meter({500000, 2000000}, 1 * kMs);
    feed(meter, emptyFrame(), 106 * kUs, 106 * kUs, 29);
    QCOMPARE(meter.currentPercent(), 100.0);
    QCOMPARE(meter.peakPercent(), 100.0);
    meter.advanceTo(3 * kMs);
    QCOMPARE(meter.currentPercent(), 100.0);
    QCOMPARE(meter.peakPercent(), 100.0);
}

void TestBusLoad::framesAcrossWindowEdgesAreShared_data()
{
    QTest::addColumn<qint64>("shift");
    QTest::newRow("frames inside the windows") << qint64(0);
    QTest::newRow("a frame across every edge") << 53 * kUs;
}

// One 106 us frame every 212 us in windows of 1.06 ms: half the time, also where a frame
// starts in one window and ends in the next.
void TestBusLoad::framesAcrossWindowEdgesAreShared()
{
    QFETCH(qint64, shift);
    BusLoadMeter meter({500000, 500000}, 1060 * kUs);
    feed(meter, emptyFrame(), 106 * kUs + shift, 212 * kUs, 20);
    meter.advanceTo(4 * 1060 * kUs);
    QCOMPARE(meter.currentPercent(), 50.0);
    QCOMPARE(meter.peakPercent(), 50.0);
}

// A full millisecond, then quiet: the next window holds the 60 us of the tenth frame that
// spilled into it (6 %), every later one nothing; the peak stays until reset. An hour of
// quiet is passed at once.
void TestBusLoad::peakStaysAfterTheBurst()
{
    BusLoadMeter meter({500000, 500000}, 1 * kMs);
    feed(meter, emptyFrame(), 106 * kUs, 106 * kUs, 10);
    meter.advanceTo(1 * kMs);
    QCOMPARE(meter.currentPercent(), 100.0);
    meter.advanceTo(2 * kMs);
    QCOMPARE(meter.currentPercent(), 6.0);
    meter.advanceTo(3600 * 1000 * kMs);
    QCOMPARE(meter.currentPercent(), 0.0);
    QCOMPARE(meter.peakPercent(), 100.0);
    meter.reset();
    QCOMPARE(meter.peakPercent(), 0.0);
    feed(meter, emptyFrame(), 3601 * 1000 * kMs + 106 * kUs, 212 * kUs, 5);
    meter.advanceTo(3601 * 1000 * kMs + 1060 * kUs);
    QCOMPARE(meter.peakPercent(), 100.0 * 530 / 1000);
}

// Five 168 us CAN FD frames (500 kbit/s, 5 Mbit/s with BRS) end to end: 84 % of 1 ms.
void TestBusLoad::canFdPhasesAtTheirRates()
{
    BusLoadMeter meter({500000, 5000000}, 1 * kMs);
    feed(meter, fdFrame(), 168 * kUs, 168 * kUs, 5);
    meter.advanceTo(1 * kMs);
    QCOMPARE(meter.currentPercent(), 84.0);
}

QTEST_GUILESS_MAIN(TestBusLoad)
#include "tst_busload.moc"
