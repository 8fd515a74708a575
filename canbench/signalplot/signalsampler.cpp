/*
 * Turns bus frames into plot samples for the picked signals. add copies what a trace needs from
 * the database and records the signal's place in its message's signal order, then rebuildMessages
 * groups traces by message identifier into m_messages, so addFrames decodes each frame once for
 * all of that message's traces. remove has no database to rebuild from, so it renumbers the
 * grouped trace indices in place. rebind re-adds every trace by identifier and name; those the new
 * database lacks are dropped.
 */
#include "canbench/signalplot/signalsampler.h"

#include "canbench/dbc/candbc.h"

#include <algorithm>
#include <array>
#include <cmath>

QString PlotTrace::valueText(double physical) const
{
    const QString number = shownValue(physical, decimals);
    const QString text = tableText(physical);
    // The table text, when there is one, follows the number after a space.
    return text.isEmpty() ? number : number + QLatin1Char(' ') + text;
}

QString PlotTrace::tableText(double physical) const
{
    // A zero factor would make the division below meaningless, so such a signal never gets a table
    // text.
    if (valueTexts.isEmpty() || layout.factor == 0)
        return {};
    // Back from the physical value to the field's raw value, which the table names; the
    // division may leave a trace of rounding.
    const double raw = (physical - layout.offset) / layout.factor;
    const double whole = std::round(raw);
    quint32 key = 0;
    // Offset 0 and factor 0.5: physical 1.5 gives raw 3, key 3; physical 1.2 gives raw 2.4, too
    // far from whole, so no text.
    if (std::abs(raw - whole) > 1e-6 || !valueTableKey(layout, whole, &key))
        return {};
    return valueTexts.value(key);
}

SignalSampler::SignalSampler(int capacity)
    : m_capacity(std::max(capacity, 1))
{
}

SignalSampler::~SignalSampler() = default;

bool SignalSampler::add(const CanDBC& dbc, quint32 messageId, const QString& signalName)
{
    // Duplicates are refused through indexOf, so each message and signal pair is plotted at most
    // once.
    if (!dbc.containsMessage(messageId) || indexOf(messageId, signalName) >= 0)
        return false;
    const DbcMessage& message = dbc.message(dbc.indexOfMessage(messageId));
    // The place in signalOrder is what SignalPresence reports on, so it is kept per trace for
    // multiplexed decoding.
    const int signalIndex = int(message.signalOrder.indexOf(signalName));
    if (signalIndex < 0)
        return false;
    const SignalPresence presence(message);
    if (!message.signalMap.value(signalName).layout.usable() || !presence.skipReason(signalIndex).isEmpty())
        return false;

    const DbcSignal& signal = message.signalMap[signalName];
    auto trace = std::make_unique<PlotTrace>(m_capacity);
    trace->messageId = messageId;
    trace->messageName = message.description.name();
    trace->signalName = signalName;
    trace->unit = signal.description.physicalUnit();
    trace->layout = signal.layout;
    trace->decimals = decimalsForFactor(signal.layout.factor);
    bool found = false;
    // The value table is copied into the trace so the texts outlive the database.
    const auto tables = dbc.valueDescriptions(messageId, &found);
    if (found) {
        const auto table = tables.value(signalName);
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            trace->valueTexts.insert(it.key(), it.value());
    }
    // m_traces and m_signalIndex grow together, so their indices always match; rebuildMessages
    // then regroups every trace from scratch.
    m_traces.push_back(std::move(trace));
    m_signalIndex.push_back(signalIndex);
    rebuildMessages(dbc);
    return true;
}

void SignalSampler::remove(int index)
{
    if (index < 0 || index >= traceCount())
        return;
    m_traces.erase(m_traces.begin() + index);
    m_signalIndex.erase(m_signalIndex.begin() + index);
    // The messages keep their decoding: only the trace numbers move.
    for (auto it = m_messages.begin(); it != m_messages.end();) {
        std::vector<int>& traces = it->traces;
        std::vector<int>& signalIndex = it->signalIndex;
        // Walking backwards lets erase run without skipping entries; removing trace 1 from traces
        // [0, 1, 2] leaves [0, 1].
        for (size_t i = traces.size(); i-- > 0;) {
            if (traces[i] == index) {
                traces.erase(traces.begin() + long(i));
                signalIndex.erase(signalIndex.begin() + long(i));
            } else if (traces[i] > index) {
                --traces[i];
            }
        }
        // A message with no traces left is dropped, so addFrames stops decoding its frames.
        it = traces.empty() ? m_messages.erase(it) : std::next(it);
    }
}

void SignalSampler::rebind(const CanDBC& dbc)
{
    // The keys are copied first because clearing m_traces destroys the names they hold.
    std::vector<std::pair<quint32, QString>> picked;
    for (const auto& trace : m_traces)
        picked.emplace_back(trace->messageId, trace->signalName);
    m_traces.clear();
    m_signalIndex.clear();
    m_messages.clear();
    // add's result is ignored: a signal missing from the new database simply disappears.
    for (const auto& [messageId, signalName] : picked)
        add(dbc, messageId, signalName);
}

void SignalSampler::setCapacity(int capacity)
{
    m_capacity = std::max(capacity, 1);
    for (auto& trace : m_traces)
        trace->samples = SampleRing(m_capacity);
}

void SignalSampler::clearSamples()
{
    for (auto& trace : m_traces)
        trace->samples.clear();
}

int SignalSampler::indexOf(quint32 messageId, const QString& signalName) const
{
    for (size_t i = 0; i < m_traces.size(); ++i) {
        if (m_traces[i]->messageId == messageId && m_traces[i]->signalName == signalName)
            return int(i);
    }
    return -1;
}

bool SignalSampler::newestTime(int64_t* timeUs) const
{
    bool any = false;
    for (const auto& trace : m_traces) {
        if (trace->samples.empty())
            continue;
        const int64_t newest = trace->samples.newest().timeUs;
        *timeUs = any ? std::max(*timeUs, newest) : newest;
        any = true;
    }
    return any;
}

bool SignalSampler::addFrames(const std::vector<CanDisplayFrame>& frames)
{
    if (m_messages.isEmpty())
        return false;
    bool added = false;
    for (const CanDisplayFrame& frame : frames) {
        const auto found = m_messages.constFind(frame.identifier);
        // Remote frames carry no data and give no samples.
        if (found != m_messages.cend() && !frame.remote)
            added |= decode(frame, *found);
    }
    return added;
}

void SignalSampler::rebuildMessages(const CanDBC& dbc)
{
    m_messages.clear();
    for (size_t i = 0; i < m_traces.size(); ++i) {
        const quint32 id = m_traces[i]->messageId;
        auto found = m_messages.find(id);
        if (found == m_messages.end()) {
            const DbcMessage& message = dbc.message(dbc.indexOfMessage(id));
            Message decoding;
            decoding.message = message;
            decoding.presence = SignalPresence(message);
            found = m_messages.insert(id, decoding);
        }
        found->traces.push_back(int(i));
        found->signalIndex.push_back(m_signalIndex[i]);
    }
}

bool SignalSampler::decode(const CanDisplayFrame& frame, const Message& message)
{
    // Tells the message whether the frame is anything but classic CAN; a false result means this
    // message does not read such frames.
    if (!messageReadsFrame(message.message, frame.protocol != FrameProtocol::Can))
        return false;
    std::array<uchar, kMaxFrameBytes> bytes;
    messageBytes(message.message, frame.data, frame.length, bytes.data());
    const bool multiplexed = message.presence.isMultiplexed();
    // m_present is filled per signal for this frame only, so it is evaluated again for every
    // multiplexed frame.
    if (multiplexed)
        message.presence.evaluate(bytes.data(), m_present);
    bool added = false;
    for (size_t i = 0; i < message.traces.size(); ++i) {
        // Indexed by the signal's place in signalOrder, not by trace number.
        if (multiplexed && !m_present[size_t(message.signalIndex[i])])
            continue;
        PlotTrace& trace = *m_traces[size_t(message.traces[i])];
        double value = 0;
        if (unpackSignalValue(trace.layout, bytes.data(), &value)) {
            // The sample takes the frame's own time, not the time it was decoded.
            trace.samples.push({frame.timeUs, value});
            added = true;
        }
    }
    return added;
}
