#include "canbench/dbc/candbc.h"
#include "canbench/signalplot/signalsampler.h"

#include <QTest>

namespace {

// A classic message with a value table, a multiplexed one, and a 32-byte CAN FD message
// whose signal lies past byte 8.
const QByteArray kDatabase = R"(VERSION ""

BU_: Ecu

BO_ 256 Drive: 8 Ecu
 SG_ Speed : 0|16@1+ (0.1,0) [0|500] "km/h" Ecu
 SG_ Gear : 16|4@1+ (1,0) [0|3] "" Ecu

BO_ 512 Body: 8 Ecu
 SG_ Page M : 0|8@1+ (1,0) [0|2] "" Ecu
 SG_ Outside m0 : 8|8@1- (0.5,0) [-10|35] "degC" Ecu
 SG_ Fuel m1 : 8|8@1+ (0.4,0) [0|100] "%" Ecu

BO_ 768 Cells: 32 Ecu
 SG_ Current : 0|16@1- (0.1,0) [-150|250] "A" Ecu
 SG_ Cell8 : 176|16@1+ (0.001,0) [0|5] "V" Ecu

VAL_ 256 Gear 0 "P" 1 "R" 2 "N" 3 "D" ;
)";

CanDisplayFrame frame(quint32 identifier, qint64 timeUs, std::initializer_list<int> bytes,
                      FrameProtocol protocol = FrameProtocol::Can, int length = -1)
{
    CanDisplayFrame frame{};
    frame.identifier = identifier;
    frame.protocol = protocol;
    frame.timeUs = timeUs;
    int i = 0;
    for (int byte : bytes)
        frame.data[i++] = uint8_t(byte);
    frame.length = uint8_t(length < 0 ? i : length);
    return frame;
}

std::vector<PlotSample> samplesOf(const PlotTrace& trace)
{
    std::vector<PlotSample> samples;
    for (int i = 0; i < trace.samples.size(); ++i)
        samples.push_back(trace.samples[i]);
    return samples;
}

QString describe(const std::vector<PlotSample>& samples)
{
    QStringList texts;
    for (const PlotSample& sample : samples)
        texts << QStringLiteral("%1@%2").arg(sample.value).arg(sample.timeUs);
    return texts.join(' ');
}

} // namespace

class TestSignalSampler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void picksOnlyWhatCanBeRead();
    void classicSignalsAndTheirValueTable();
    void multiplexedSignalsOnlyFromTheirPage();
    void canFdSignalPastByteEight();
    void capacityBoundsTheHistory();
    void removeAndRebind();

private:
    CanDBC m_dbc;
};

void TestSignalSampler::initTestCase()
{
    m_dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY2(m_dbc.loadBytes(kDatabase), qPrintable(m_dbc.errorString()));
}

void TestSignalSampler::picksOnlyWhatCanBeRead()
{
    SignalSampler sampler;
    QVERIFY(sampler.add(m_dbc, 256, "Speed"));
    QVERIFY(!sampler.add(m_dbc, 256, "Speed")); // plotted already
    QVERIFY(!sampler.add(m_dbc, 256, "Torque"));
    QVERIFY(!sampler.add(m_dbc, 999, "Speed"));
    QCOMPARE(sampler.traceCount(), 1);
    QCOMPARE(sampler.trace(0).messageName, QStringLiteral("Drive"));
    QCOMPARE(sampler.trace(0).unit, QStringLiteral("km/h"));
    QVERIFY(!sampler.trace(0).isStep());
}

// Speed 0x03E8 * 0.1 and Gear 2 ("N"); frames of other messages, remote frames and a CAN FD
// frame with the classic message's identifier give nothing.
void TestSignalSampler::classicSignalsAndTheirValueTable()
{
    SignalSampler sampler;
    QVERIFY(sampler.add(m_dbc, 256, "Speed"));
    QVERIFY(sampler.add(m_dbc, 256, "Gear"));
    CanDisplayFrame remote = frame(256, 40, {});
    remote.remote = 1;
    QVERIFY(sampler.addFrames({frame(256, 10, {0xE8, 0x03, 0x02, 0, 0, 0, 0, 0}), frame(300, 20, {1, 2}),
                               frame(256, 30, {0x00, 0x00, 0x03}, FrameProtocol::CanFd), remote,
                               frame(256, 50, {0x10, 0x27, 0x13})}));
    QCOMPARE(describe(samplesOf(sampler.trace(0))), QStringLiteral("100@10 1000@50"));
    QCOMPARE(describe(samplesOf(sampler.trace(1))), QStringLiteral("2@10 3@50"));
    const PlotTrace& gear = sampler.trace(1);
    QVERIFY(gear.isStep());
    QCOMPARE(gear.valueText(2), QStringLiteral("2 N"));
    QCOMPARE(gear.tableText(3), QStringLiteral("D"));
    QCOMPARE(gear.tableText(7), QString());
    QCOMPARE(sampler.trace(0).valueText(100.04), QStringLiteral("100.0"));
    int64_t newest = 0;
    QVERIFY(sampler.newestTime(&newest));
    QCOMPARE(newest, int64_t(50));
    QVERIFY(!sampler.addFrames({frame(300, 60, {1})}));
}

// Pages 0, 1 and an unknown 5: Outside only from page 0, Fuel only from page 1, the switch
// from every frame.
void TestSignalSampler::multiplexedSignalsOnlyFromTheirPage()
{
    SignalSampler sampler;
    QVERIFY(sampler.add(m_dbc, 512, "Outside"));
    QVERIFY(sampler.add(m_dbc, 512, "Fuel"));
    QVERIFY(sampler.add(m_dbc, 512, "Page"));
    sampler.addFrames(
        {frame(512, 1, {0, 0xF6}), frame(512, 2, {1, 200}), frame(512, 3, {5, 7}), frame(512, 4, {0, 40})});
    QCOMPARE(describe(samplesOf(sampler.trace(0))), QStringLiteral("-5@1 20@4"));
    QCOMPARE(describe(samplesOf(sampler.trace(1))), QStringLiteral("80@2"));
    QCOMPARE(describe(samplesOf(sampler.trace(2))), QStringLiteral("0@1 1@2 5@3 0@4"));
}

// Cell8 in bytes 22 and 23 (0x0E74 = 3700 mV) of a 32-byte frame with BRS; a classic frame
// of the message is read as its first eight bytes, zero-filled.
void TestSignalSampler::canFdSignalPastByteEight()
{
    SignalSampler sampler;
    QVERIFY(sampler.add(m_dbc, 768, "Cell8"));
    QVERIFY(sampler.add(m_dbc, 768, "Current"));
    CanDisplayFrame fd = frame(768, 100, {0x9C, 0xFF}, FrameProtocol::CanFdBrs, 32);
    fd.data[22] = 0x74;
    fd.data[23] = 0x0E;
    sampler.addFrames({fd, frame(768, 200, {0x0A, 0x00}, FrameProtocol::Can)});
    QCOMPARE(samplesOf(sampler.trace(0)).size(), size_t(2));
    QCOMPARE(sampler.trace(0).samples[0].value, 3.7);
    QCOMPARE(sampler.trace(0).samples[1].value, 0.0);
    QCOMPARE(describe(samplesOf(sampler.trace(1))), QStringLiteral("-10@100 1@200"));
}

void TestSignalSampler::capacityBoundsTheHistory()
{
    SignalSampler sampler(3);
    QVERIFY(sampler.add(m_dbc, 256, "Gear"));
    std::vector<CanDisplayFrame> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(frame(256, i, {0, 0, i % 4}));
    sampler.addFrames(frames);
    QCOMPARE(describe(samplesOf(sampler.trace(0))), QStringLiteral("3@7 0@8 1@9"));
    sampler.setCapacity(5);
    QVERIFY(sampler.trace(0).samples.empty());
    sampler.addFrames(frames);
    QCOMPARE(sampler.trace(0).samples.size(), 5);
    QCOMPARE(sampler.trace(0).samples.capacity(), 5);
}

// Removing a trace keeps the others decoding; another database keeps what it still has.
void TestSignalSampler::removeAndRebind()
{
    SignalSampler sampler;
    QVERIFY(sampler.add(m_dbc, 256, "Speed"));
    QVERIFY(sampler.add(m_dbc, 512, "Fuel"));
    QVERIFY(sampler.add(m_dbc, 256, "Gear"));
    sampler.remove(0);
    QCOMPARE(sampler.traceCount(), 2);
    sampler.addFrames({frame(256, 1, {0, 0, 3}), frame(512, 2, {1, 10})});
    QCOMPARE(describe(samplesOf(sampler.trace(0))), QStringLiteral("4@2"));
    QCOMPARE(describe(samplesOf(sampler.trace(1))), QStringLiteral("3@1"));
    QCOMPARE(sampler.indexOf(256, "Gear"), 1);

    CanDBC other;
    other.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(
        other.loadBytes("VERSION \"\"\n\nBU_: Ecu\n\nBO_ 256 Drive: 8 Ecu\n SG_ Gear : 8|4@1+ (1,0) [0|3] \"\" Ecu\n"));
    sampler.rebind(other);
    QCOMPARE(sampler.traceCount(), 1);
    QVERIFY(!sampler.trace(0).isStep());
    sampler.addFrames({frame(256, 3, {0, 2, 3})});
    QCOMPARE(describe(samplesOf(sampler.trace(0))), QStringLiteral("2@3"));
}

QTEST_GUILESS_MAIN(TestSignalSampler)
#include "tst_signalsampler.moc"
