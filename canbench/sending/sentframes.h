#pragma once
// The frames that the sending threads handed to the device, on their way to the panel's
// table and to whatever takes every frame (a log file). They are gathered per identifier
// (the table has one sent row per identifier) with how many went out, and kept one by one
// up to a bound, so that a flood of sent frames reaches the GUI thread in batches, however
// fast it comes, and every frame is counted. The sending threads add from any thread; the
// GUI thread takes them.

#include "canbench/frames/canrecords.h"
#include "canbench/frames/frameconversions.h"

#include <QObject>

#include <mutex>
#include <unordered_map>
#include <vector>

class SentFrames : public QObject {
    Q_OBJECT

public:
    struct Entry {
        CanDisplayFrame last;  // the identifier's last frame
        qint64 count;          // frames of the identifier since the previous take
    };
    struct Taken {
        std::vector<Entry> entries;           // the identifiers in the order their first frame came
        std::vector<CanDisplayFrame> frames;  // every frame in the order handed over, up to the bound
        qint64 dropped = 0;                   // frames beyond the bound, counted in the entries only
    };

    // At most this many single frames wait for a take; a GUI that falls this far behind
    // still gets every frame counted.
    static constexpr size_t kFrameLimit = 100000;

    explicit SentFrames(QObject* parent = nullptr);

    // Any thread; the frame carries the time it was handed to the device.
    void add(const CanDisplayFrame& frame);
    // The record as it was handed to the device on channel 0 or 1 at handedAtUs.
    template <typename Record>
    void addSent(const Record& record, int channel, int64_t handedAtUs)
    {
        CanDisplayFrame shown = toDisplayFrame(record, uint8_t(channel), FrameDirection::Sent);
        shown.timeUs = handedAtUs;
        add(shown);
    }
    Taken take();

signals:
    // Once for the first frame added after a take.
    void framesAvailable();

private:
    std::mutex m_lock;
    Taken m_taken;
    std::unordered_map<uint32_t, size_t> m_entryOf;
};
