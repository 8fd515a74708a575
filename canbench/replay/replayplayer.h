#pragma once
// Plays a recorded trace onto the open device on a thread of its own: each frame when its
// recorded gap to the first one, divided by the speed, has passed. Recorded channels map
// to device channels, and a set of identifiers can limit what is played. The GUI sets and
// reads it; the thread never touches a widget.

#include "canbench/device/cantransmit.h"
#include "canbench/replay/replayclock.h"
#include "canbench/sending/sendclock.h"
#include "canbench/traces/tracesource.h"

#include <QObject>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

class SentFrames;

struct ReplaySettings {
    static constexpr double kMinSpeed = 0.1;
    static constexpr double kMaxSpeed = 10.0;
    static constexpr int kNotPlayed = -1;

    double speed = 1.0;
    bool loop = false;
    std::array<int, 2> deviceChannelOf{0, 1};  // per recorded channel: 0, 1 or kNotPlayed
    std::set<uint32_t> identifiers;            // only these when not empty
};

class ReplayPlayer : public QObject {
    Q_OBJECT

public:
    struct Progress {
        int64_t positionUs = 0;   // trace time since the pass's first frame
        double fileShare = 0;     // of the file read, 0 to 1
        qint64 sent = 0;
        qint64 notSent = 0;       // the device refused them, or the family cannot send them
        qint64 skippedLines = 0;
        int pass = 0;             // 1 for the first pass through the file
    };

    explicit ReplayPlayer(QObject* parent = nullptr);
    ~ReplayPlayer() override;

    void setTarget(const CanTarget& target);
    // Where each played frame goes for display, with the time it was handed to the device.
    void setSentFrames(SentFrames* sentFrames);

    // Opens the trace and starts playing it; false, with the reason, when it cannot be
    // opened. A running replay is stopped first.
    bool start(const TraceSourceOpener& opener, const ReplaySettings& settings, QString& error);
    // Ends the replay and waits for its thread.
    void stop();
    void setPaused(bool paused);
    // Applies from the current position on; clamped to the settings' range.
    void setSpeed(double speed);

    bool isPlaying() const { return m_playing; }
    bool isPaused() const;
    Progress progress() const;

signals:
    // From the replay's thread, once it ended by itself: at the end of the trace, or with
    // the reason it could not go on.
    void finished(const QString& error);

private:
    void run(std::unique_ptr<TraceSource> source);
    bool playPass(TraceSource& source, qint64& played);
    void startPass(int64_t firstUs);
    bool waitUntilDue(int64_t traceUs, int64_t firstUs, int64_t gapNs);
    void send(const CanDisplayFrame& frame, int channel);
    void join();

    TraceSourceOpener m_opener;
    ReplaySettings m_settings;
    SharedCanTarget m_target;
    std::mutex m_sentFramesLock;
    SentFrames* m_sentFrames = nullptr;

    // The clock and the pause, shared with the GUI thread under the lock; the condition
    // wakes the thread when either changes or the replay stops.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    ReplayClock m_clock;
    bool m_stopRequested = false;
    SendLoopControl m_control;

    std::atomic<bool> m_playing{false};
    std::atomic<int64_t> m_positionUs{0};
    std::atomic<double> m_fileShare{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_notSent{0};
    std::atomic<qint64> m_skippedLines{0};
    std::atomic<int> m_pass{0};
    std::thread m_thread;
};

// The identifiers a replay is limited to, from a text of hexadecimal identifiers separated
// by spaces or commas ("123 18FF50E5"); an empty text means every identifier. Nothing when a
// part is not an identifier.
std::optional<std::set<uint32_t>> readReplayIdentifiers(const QString& text);
