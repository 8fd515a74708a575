#include "canbench/dbc/multiplexing.h"

#include "canbench/dbc/candbc.h"

#include <QHash>

#include <deque>

SignalPresence::SignalPresence(const DbcMessage& message)
{
    const int count = int(message.signalOrder.size());
    const size_t entries = size_t(count);
    m_layouts.resize(entries);
    m_conditions.resize(entries);
    m_skipReasons.resize(entries);
    QHash<QString, int> indexOfName;
    for (int i = 0; i < count; ++i)
        indexOfName.insert(message.signalOrder[i], i);
    for (int i = 0; i < count; ++i) {
        const DbcSignal& signal = *message.signalMap.constFind(message.signalOrder[i]);
        m_layouts[size_t(i)] = signal.layout;
        for (const MultiplexCondition& condition : signal.multiplexing) {
            m_multiplexed = true;
            const int switchIndex = indexOfName.value(condition.switchName, -1);
            if (condition.switchName.isEmpty()) {
                m_skipReasons[size_t(i)] = QStringLiteral("the message has no multiplexor switch");
            } else if (switchIndex < 0) {
                m_skipReasons[size_t(i)] =
                    QStringLiteral("multiplexor switch %1 is not in the message").arg(condition.switchName);
            } else {
                m_conditions[size_t(i)].push_back({switchIndex, condition.ranges});
            }
        }
    }
    // Switches first: a signal follows once every switch it depends on has its place.
    // What never gets a place has a loop among its switches.
    std::vector<int> waiting(entries, 0);
    std::vector<std::vector<int>> selects(entries);
    std::deque<int> ready;
    for (int i = 0; i < count; ++i) {
        waiting[size_t(i)] = int(m_conditions[size_t(i)].size());
        for (const Condition& condition : m_conditions[size_t(i)])
            selects[size_t(condition.switchIndex)].push_back(i);
        if (waiting[size_t(i)] == 0)
            ready.push_back(i);
    }
    while (!ready.empty()) {
        const int next = ready.front();
        ready.pop_front();
        m_order.push_back(next);
        for (int selected : selects[size_t(next)]) {
            if (--waiting[size_t(selected)] == 0)
                ready.push_back(selected);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (waiting[size_t(i)] > 0 && m_skipReasons[size_t(i)].isEmpty())
            m_skipReasons[size_t(i)] = QStringLiteral("its multiplexor switches form a loop");
    }
    // A switch that is never read selects nothing.
    for (int index : m_order) {
        for (const Condition& condition : m_conditions[size_t(index)]) {
            const size_t at = size_t(condition.switchIndex);
            if (m_skipReasons[size_t(index)].isEmpty() && (!m_layouts[at].usable() || !m_skipReasons[at].isEmpty()))
                m_skipReasons[size_t(index)] =
                    QStringLiteral("multiplexor switch %1 is skipped").arg(message.signalOrder[condition.switchIndex]);
        }
    }
}

bool SignalPresence::holds(const Condition& condition, const uchar* bytes) const
{
    double raw = 0;
    if (!unpackRawValue(m_layouts[size_t(condition.switchIndex)], bytes, &raw))
        return false;
    for (const MultiplexRange& range : condition.ranges) {
        if (raw >= double(range.minimum) && raw <= double(range.maximum))
            return true;
    }
    return false;
}
