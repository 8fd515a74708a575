#include "demotraffic.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
// A switch range wider than this contributes only its first values as pages.
constexpr quint64 kMaxPagesPerRange = 16;

// The values of switchName that select some signal of the message, ascending.
std::vector<double> pagesOf(const DbcMessage& message, const QString& switchName)
{
    std::vector<double> pages;
    for (const DbcSignal& signal : message.signalMap) {
        for (const MultiplexCondition& condition : signal.multiplexing) {
            if (condition.switchName != switchName)
                continue;
            for (const MultiplexRange& range : condition.ranges) {
                const quint64 last = std::min(range.maximum, range.minimum + kMaxPagesPerRange - 1);
                for (quint64 value = range.minimum; value <= last; ++value)
                    pages.push_back(double(value));
            }
        }
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

} // namespace

bool DemoTraffic::load()
{
    m_dbc.setEncoding(QStringLiteral("Utf-8"));
    if (!m_dbc.loadFile(QStringLiteral(":/traffic/demo.dbc")))
        return false;
    m_schedules.clear();
    for (int index = 0; index < m_dbc.messageCount(); ++index) {
        const DbcMessage& message = m_dbc.message(index);
        bool found = false;
        const QCanDbcFileParser::SignalValueDescriptions tables = m_dbc.valueDescriptions(message.id, &found);
        Schedule schedule{SignalPresence(message), {}};
        for (int i = 0; i < message.signalOrder.size(); ++i) {
            const DbcSignal& signal = message.signalMap[message.signalOrder[i]];
            Motion motion;
            motion.layout = signal.layout;
            motion.range = signalRange(signal.description, signal.layout);
            motion.periodSeconds = 20.0 + 7.0 * i;
            motion.phase = 1.3 * i;
            const QtCanBus::MultiplexState state = signal.description.multiplexState();
            if (state == QtCanBus::MultiplexState::MultiplexorSwitch
                || state == QtCanBus::MultiplexState::SwitchAndSignal) {
                motion.rawSteps = pagesOf(message, signal.description.name());
                motion.perFrame = true;
            } else if (found && tables.contains(signal.description.name())) {
                const QList<quint32> keys = tables.value(signal.description.name()).keys();
                for (quint32 key : keys)
                    motion.rawSteps.push_back(rawValueOfKey(signal.layout, key));
                std::sort(motion.rawSteps.begin(), motion.rawSteps.end());
            }
            schedule.motions.push_back(motion);
        }
        m_schedules.push_back(std::move(schedule));
    }
    return true;
}

int DemoTraffic::periodMs(int index) const
{
    return m_dbc.messageAttributeInt(index, QStringLiteral("GenMsgCycleTime"));
}

int DemoTraffic::jitterMs(int index) const
{
    return m_dbc.message(index).attributes.value(QStringLiteral("DemoCycleJitter")).toInt();
}

QCanBusFrame DemoTraffic::frame(int index, quint64 sequence, double seconds) const
{
    const DbcMessage& message = m_dbc.message(index);
    const Schedule& schedule = m_schedules[size_t(index)];
    std::array<uchar, kMaxFrameBytes> bytes{};
    std::vector<bool> present;
    schedule.presence.compose(bytes.data(), present, [&](int signal) {
        pack(schedule.motions[size_t(signal)], sequence, seconds, bytes.data());
    });
    QCanBusFrame frame(message.id, QByteArray(reinterpret_cast<const char*>(bytes.data()), message.frameBytes));
    // Identifiers beyond eleven bits are extended, as the DBC workspace sends them.
    frame.setExtendedFrameFormat(message.id > 0x7FF);
    if (message.canFd) {
        frame.setFlexibleDataRateFormat(true);
        frame.setBitrateSwitch(message.bitRateSwitch);
    }
    return frame;
}

void DemoTraffic::pack(const Motion& motion, quint64 sequence, double seconds, uchar* bytes)
{
    if (!motion.rawSteps.empty()) {
        const quint64 step = motion.perFrame ? sequence : quint64(seconds / kStepSeconds);
        packRawValue(motion.layout, motion.rawSteps[size_t(step % motion.rawSteps.size())], bytes);
        return;
    }
    // 0.5 - 0.5 cos runs 0 .. 1 .. 0: from the minimum to the maximum and back.
    const double swing = 0.5 - 0.5 * std::cos(kTwoPi * seconds / motion.periodSeconds + motion.phase);
    const double span = motion.range.maximum - motion.range.minimum;
    packSignalValue(motion.layout, motion.range.minimum + span * swing, bytes);
}
