#pragma once
// The signals picked for plotting, each with its samples: every bus frame of a picked
// signal's message is decoded with the database as the frame table decodes it, and the
// signal's value lands in its ring with the frame's own time. A multiplexed signal gives a
// sample only from frames whose switch selects it. What the signals need is copied when
// they are picked, so the database may change or go away afterwards.

#include "canbench/dbc/candbc.h"
#include "canbench/dbc/multiplexing.h"
#include "canbench/dbc/signalcodec.h"
#include "canbench/frames/canrecords.h"
#include "canbench/signalplot/samplering.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

struct PlotTrace {
    quint32 messageId = 0;
    QString messageName;
    QString signalName;
    QString unit;
    SignalLayout layout;
    int decimals = 0;
    // The signal's value table, by raw value; empty for a signal without one.
    QMap<quint32, QString> valueTexts;
    SampleRing samples;

    explicit PlotTrace(int capacity)
        : samples(capacity)
    {
    }
    // Value-table signals are drawn as steps, with their texts.
    bool isStep() const { return !valueTexts.isEmpty(); }
    // The value as the plot reads it out: the number with the factor's decimals, and the
    // value table's text where it names the value.
    QString valueText(double physical) const;
    // The value table's text of a value; empty where it names none.
    QString tableText(double physical) const;
};

class SignalSampler {
public:
    static constexpr int kDefaultCapacity = 100000;

    explicit SignalSampler(int capacity = kDefaultCapacity);
    ~SignalSampler();

    // Adds the signal of the message with that identifier; false when the database has no
    // such signal, or one that can never be read, or it is plotted already.
    bool add(const CanDBC& dbc, quint32 messageId, const QString& signalName);
    void remove(int index);
    // Every trace is picked again from another database, where it still exists there; the
    // samples start afresh.
    void rebind(const CanDBC& dbc);

    // Samples kept per signal; every ring starts afresh.
    void setCapacity(int capacity);
    int capacity() const { return m_capacity; }
    void clearSamples();

    // Frames in the order of their times. True when any sample was added.
    bool addFrames(const std::vector<CanDisplayFrame>& frames);

    int traceCount() const { return int(m_traces.size()); }
    const PlotTrace& trace(int index) const { return *m_traces[size_t(index)]; }
    int indexOf(quint32 messageId, const QString& signalName) const;
    // The newest sample time of every trace; false when there is none.
    bool newestTime(int64_t* timeUs) const;

private:
    // What decoding a message's frames takes, shared by its plotted signals.
    struct Message {
        DbcMessage message;
        SignalPresence presence;
        std::vector<int> signalIndex; // per trace of the message: its place in signalOrder
        std::vector<int> traces;
    };

    void rebuildMessages(const CanDBC& dbc);
    bool decode(const CanDisplayFrame& frame, const Message& message);

    int m_capacity;
    std::vector<std::unique_ptr<PlotTrace>> m_traces;
    // Per trace: its place in its message's signal order.
    std::vector<int> m_signalIndex;
    QHash<quint32, Message> m_messages;
    std::vector<bool> m_present; // reused for every frame
};
