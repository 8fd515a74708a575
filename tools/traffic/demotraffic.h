#pragma once
// The demo vehicle of the traffic generator: the messages of its own DBC file (demo.dbc,
// built into the program), with frames packed by the DBC codec from values that move over
// time. Nothing about a signal is written here: each one moves by what the file says.
//   - a multiplexor switch selects the next of its pages in every frame;
//   - a signal with a value table steps through its values, one every kStepSeconds;
//   - any other signal swings smoothly across its [minimum|maximum], each signal at a
//     period and phase of its own.

#include "canbench/dbc/candbc.h"

#include <QCanBusFrame>

#include <vector>

class DemoTraffic {
public:
    static constexpr double kStepSeconds = 2.0;

    // Loads the built-in file; false when it does not load (errorString says why).
    bool load();
    QString errorString() const { return m_dbc.errorString(); }
    const CanDBC& database() const { return m_dbc; }

    // The message's "GenMsgCycleTime", and how far one period may stray either side of it
    // ("DemoCycleJitter", 0 when absent), in milliseconds.
    int periodMs(int index) const;
    int jitterMs(int index) const;

    // Frame number `sequence` (0, 1, ...) of the message, sent `seconds` after the start.
    QCanBusFrame frame(int index, quint64 sequence, double seconds) const;

private:
    struct Motion {
        SignalLayout layout;
        SignalRange range;
        double periodSeconds = 1.0;
        double phase = 0.0;
        std::vector<double> rawSteps; // pages of a switch, or the value table's raw values
        bool perFrame = false;        // rawSteps advance per frame (pages), not per kStepSeconds
    };
    struct Schedule {
        SignalPresence presence;
        std::vector<Motion> motions; // by the message's signalOrder
    };

    static void pack(const Motion& motion, quint64 sequence, double seconds, uchar* bytes);

    CanDBC m_dbc;
    std::vector<Schedule> m_schedules; // by message index
};
