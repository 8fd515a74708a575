#include "tools/traffic/demotraffic.h"

#include <QSet>
#include <QTest>

#include <cmath>

namespace {

// Enough frames to see every page and several value-table steps at the sending times.
constexpr int kFrames = 240;
constexpr double kSecondsPerFrame = 0.1;

struct Decoded {
    std::vector<bool> present;
    std::vector<double> values; // physical, for the present signals
};

Decoded decode(const DbcMessage& message, const QCanBusFrame& frame)
{
    std::vector<uchar> bytes(size_t(message.frameBytes), 0);
    const QByteArray payload = frame.payload();
    std::copy_n(payload.constData(), std::min<qsizetype>(payload.size(), message.frameBytes), bytes.begin());
    Decoded decoded;
    SignalPresence(message).evaluate(bytes.data(), decoded.present);
    decoded.values.assign(decoded.present.size(), 0.0);
    for (size_t i = 0; i < decoded.present.size(); ++i) {
        if (decoded.present[i])
            unpackSignalValue(message.signalMap[message.signalOrder[int(i)]].layout, bytes.data(), &decoded.values[i]);
    }
    return decoded;
}

} // namespace

class TestDemoTraffic : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileShowsEachKindOfMessage();
    void framesDecodeToMovingValuesInRange();
    void multiplexedMessageCyclesThroughItsPages();

private:
    DemoTraffic m_demo;
};

void TestDemoTraffic::initTestCase()
{
    QVERIFY2(m_demo.load(), qPrintable(m_demo.errorString()));
    QCOMPARE(m_demo.database().warnings(), QStringList());
    QCOMPARE(m_demo.database().skippedSignals(), QStringList());
}

// The walkthrough in the README points at each of these.
void TestDemoTraffic::fileShowsEachKindOfMessage()
{
    const CanDBC& dbc = m_demo.database();
    bool valueTable = false, multiplexed = false, fdPastByte8 = false, jitters = false;
    for (int index = 0; index < dbc.messageCount(); ++index) {
        const DbcMessage& message = dbc.message(index);
        QVERIFY2(message.attributes.contains("GenMsgCycleTime"), qPrintable(message.description.name()));
        QVERIFY(m_demo.periodMs(index) > 0);
        QVERIFY(m_demo.jitterMs(index) < m_demo.periodMs(index));
        jitters = jitters || m_demo.jitterMs(index) > 0;
        multiplexed = multiplexed || SignalPresence(message).isMultiplexed();
        bool found = false;
        valueTable = valueTable || !dbc.valueDescriptions(message.id, &found).isEmpty();
        for (const DbcSignal& signal : message.signalMap) {
            fdPastByte8 =
                fdPastByte8 || (message.canFd && message.bitRateSwitch && signal.description.startBit() >= 64);
        }
    }
    QVERIFY(valueTable);
    QVERIFY(multiplexed);
    QVERIFY(fdPastByte8);
    QVERIFY(jitters);
}

void TestDemoTraffic::framesDecodeToMovingValuesInRange()
{
    const CanDBC& dbc = m_demo.database();
    for (int index = 0; index < dbc.messageCount(); ++index) {
        const DbcMessage& message = dbc.message(index);
        bool found = false;
        const QCanDbcFileParser::SignalValueDescriptions tables = dbc.valueDescriptions(message.id, &found);
        std::vector<QSet<double>> seen(size_t(message.signalOrder.size()));
        for (int n = 0; n < kFrames; ++n) {
            const QCanBusFrame frame = m_demo.frame(index, quint64(n), n * kSecondsPerFrame);
            QCOMPARE(frame.frameId(), message.id);
            QCOMPARE(frame.payload().size(), message.frameBytes);
            QCOMPARE(frame.hasFlexibleDataRateFormat(), message.canFd);
            QCOMPARE(frame.hasBitrateSwitch(), message.bitRateSwitch);
            const Decoded decoded = decode(message, frame);
            const QByteArray payload = frame.payload();
            const auto* bytes = reinterpret_cast<const uchar*>(payload.constData());
            for (int i = 0; i < message.signalOrder.size(); ++i) {
                if (!decoded.present[size_t(i)])
                    continue;
                const QString& name = message.signalOrder[i];
                const DbcSignal& signal = message.signalMap[name];
                const SignalRange range = signalRange(signal.description, signal.layout);
                const double value = decoded.values[size_t(i)];
                const double slack = std::abs(signal.layout.factor) / 2;
                QVERIFY2(value >= range.minimum - slack && value <= range.maximum + slack,
                         qPrintable(QStringLiteral("%1 = %2").arg(name).arg(value)));
                if (tables.contains(name)) {
                    double raw = 0;
                    quint32 key = 0;
                    QVERIFY(unpackRawValue(signal.layout, bytes, &raw));
                    QVERIFY(valueTableKey(signal.layout, raw, &key));
                    QVERIFY2(tables.value(name).contains(key), qPrintable(name));
                }
                seen[size_t(i)].insert(value);
            }
        }
        // Every signal is carried now and then, and none stands still.
        for (int i = 0; i < message.signalOrder.size(); ++i)
            QVERIFY2(seen[size_t(i)].size() > 1, qPrintable(message.signalOrder[i]));
    }
}

void TestDemoTraffic::multiplexedMessageCyclesThroughItsPages()
{
    const CanDBC& dbc = m_demo.database();
    const int index = dbc.indexOfMessage(0x3C2);
    QVERIFY(dbc.containsMessage(0x3C2));
    const DbcMessage& message = dbc.message(index);
    const int page = int(message.signalOrder.indexOf("BodyPage"));
    const QList<QStringList> pages{{"OutsideTemperature", "InteriorTemperature"},
                                   {"FuelLevel", "BatteryVoltage"},
                                   {"AmbientLight", "RainIntensity"}};
    for (int n = 0; n < 2 * int(pages.size()); ++n) {
        const Decoded decoded = decode(message, m_demo.frame(index, quint64(n), n * 0.25));
        QCOMPARE(decoded.values[size_t(page)], double(n % pages.size()));
        QStringList carried;
        for (int i = 0; i < message.signalOrder.size(); ++i) {
            if (decoded.present[size_t(i)] && i != page)
                carried << message.signalOrder[i];
        }
        QCOMPARE(carried, pages[n % pages.size()]);
    }
}

QTEST_GUILESS_MAIN(TestDemoTraffic)
#include "tst_demotraffic.moc"
