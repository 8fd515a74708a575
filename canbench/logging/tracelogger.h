#pragma once
// Logs every frame handed to it to a file, as the frames come and without limit, on a
// writer thread of its own: the caller never waits on the disk. Frames wait in a bounded
// queue; when the disk falls that far behind, further frames are dropped and counted. The
// bytes reach the system at least every flush interval, so a crash of the program loses at
// most the frames still queued and the file reads cleanly up to its last line. When the
// file cannot be written (a full disk), logging stops, says why, and keeps what was written.

#include "canbench/traces/traceformat.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TraceLogger : public QObject {
    Q_OBJECT

public:
    // About 20 MB of frames, several seconds at full load of two channels.
    static constexpr size_t kQueueLimit = 250000;
    static constexpr int kFlushIntervalMs = 100;

    struct Status {
        qint64 frames = 0;   // written to the file
        qint64 bytes = 0;
        qint64 dropped = 0;  // the queue was full
    };

    explicit TraceLogger(QObject* parent = nullptr);
    ~TraceLogger() override;

    // Creates or empties the file and starts logging into it; false, with the reason, when
    // it cannot be written. A running log is stopped first.
    bool start(const QString& path, TraceFormat format, QString& error);
    // Writes what is queued and the format's end, and closes the file.
    void stop();
    bool isRunning() const { return m_running; }
    QString path() const { return m_path; }
    Status status() const;

    // Any thread; frames in time order. Dropped (and counted) beyond the queue's bound, and
    // ignored while not running.
    void add(const std::vector<CanDisplayFrame>& frames);

signals:
    // From the writer thread, once, when writing failed and logging stopped.
    void failed(const QString& error);

private:
    void run();
    bool write(const QByteArray& bytes);
    void rewriteStart();

    QString m_path;
    QFile m_file;                              // the writer thread's while running
    std::unique_ptr<TraceFormatter> m_formatter;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<CanDisplayFrame> m_queue;
    bool m_stopRequested = false;
    bool m_accepting = false;

    std::atomic<bool> m_running{false};
    std::atomic<qint64> m_frames{0};
    std::atomic<qint64> m_bytes{0};
    std::atomic<qint64> m_dropped{0};
    std::thread m_thread;
};
