#pragma once
// The frames that the sending threads handed to the device, on their way to the panel's
// table. They are gathered per identifier (the table has one sent row per identifier) with
// how many went out, so that a flood of sent frames reaches the GUI thread in batches,
// however fast it comes, and every frame is counted. The sending threads add from any
// thread; the GUI thread takes them.

#include "canbench/frames/canrecords.h"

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

    explicit SentFrames(QObject* parent = nullptr);

    // Any thread; the frame carries the time it was handed to the device.
    void add(const CanDisplayFrame& frame);
    // The identifiers in the order that their first frame came, each once.
    std::vector<Entry> take();

signals:
    // Once for the first frame added after a take.
    void framesAvailable();

private:
    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::unordered_map<uint32_t, size_t> m_entryOf;
};
