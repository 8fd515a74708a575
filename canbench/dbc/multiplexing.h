#pragma once
// Multiplexed signals: which signals of a message a frame carries. A multiplexed signal is
// carried only while each of its multiplexor switches is carried itself and holds a value
// in one of the signal's ranges, so switches may select further switches (nested
// multiplexing).

#include "canbench/dbc/signalcodec.h"

#include <QList>
#include <QString>

#include <vector>

struct DbcMessage;

// Raw switch values, both ends included; minimum <= maximum.
struct MultiplexRange {
    quint64 minimum = 0;
    quint64 maximum = 0;
};

struct MultiplexCondition {
    QString switchName; // empty when the message names no switch at all
    QList<MultiplexRange> ranges;
};

class SignalPresence {
public:
    SignalPresence() = default;
    // Worked out once per message; the message may go away afterwards.
    explicit SignalPresence(const DbcMessage& message);

    // False when no signal of the message depends on a switch: every frame carries them all.
    bool isMultiplexed() const { return m_multiplexed; }
    // present[i] for signal i of the message's signalOrder: false also for a signal that
    // cannot be read (outside the frame). bytes are the message's frame bytes. Allocates
    // nothing once present has the message's size.
    void evaluate(const uchar* bytes, std::vector<bool>& present) const
    {
        walk(bytes, present, [](int) {});
    }
    // Fills a frame signal by signal, switches first: pack(i) writes signal i into bytes,
    // and is called only for the signals that the bytes written so far select.
    template <typename Pack>
    void compose(uchar* bytes, std::vector<bool>& present, Pack pack) const
    {
        walk(bytes, present, pack);
    }
    // Why signal i is never carried, whatever the bytes; empty when it can be.
    QString skipReason(int index) const { return m_skipReasons[size_t(index)]; }

private:
    struct Condition {
        int switchIndex = 0;
        QList<MultiplexRange> ranges;
    };

    template <typename OnCarried>
    void walk(const uchar* bytes, std::vector<bool>& present, OnCarried onCarried) const
    {
        present.assign(m_layouts.size(), false);
        for (int index : m_order) {
            bool carried = m_layouts[size_t(index)].usable() && m_skipReasons[size_t(index)].isEmpty();
            for (const Condition& condition : m_conditions[size_t(index)])
                carried = carried && present[size_t(condition.switchIndex)] && holds(condition, bytes);
            if (carried) {
                present[size_t(index)] = true;
                onCarried(index);
            }
        }
    }
    bool holds(const Condition& condition, const uchar* bytes) const;

    bool m_multiplexed = false;
    std::vector<SignalLayout> m_layouts;
    std::vector<std::vector<Condition>> m_conditions;
    std::vector<QString> m_skipReasons;
    std::vector<int> m_order; // every switch before the signals it selects; skipped signals left out
};
