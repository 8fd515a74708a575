#include "canbench/logging/tracelogger.h"

#include "canbench/frames/frametime.h"

#include <chrono>

TraceLogger::TraceLogger(QObject* parent)
    : QObject(parent)
{
}

TraceLogger::~TraceLogger()
{
    stop();
}

bool TraceLogger::start(const QString& path, TraceFormat format, QString& error)
{
    stop();
    m_file.setFileName(path);
    // Unbuffered: every write goes straight to the system, which keeps it when the program
    // dies.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = tr("无法写入文件 %1：%2").arg(path, m_file.errorString());
        return false;
    }
    m_path = path;
    m_formatter = makeTraceFormatter(format);
    m_frames = 0;
    m_bytes = 0;
    m_dropped = 0;
    {
        std::lock_guard guard(m_lock);
        m_queue.clear();
        m_stopRequested = false;
        m_accepting = true;
    }
    m_running = true;
    m_thread = std::thread(&TraceLogger::run, this);
    return true;
}

void TraceLogger::stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopRequested = true;
        m_accepting = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

TraceLogger::Status TraceLogger::status() const
{
    return {m_frames, m_bytes, m_dropped};
}

void TraceLogger::add(const std::vector<CanDisplayFrame>& frames)
{
    if (frames.empty())
        return;
    {
        std::lock_guard guard(m_lock);
        if (!m_accepting)
            return;
        const size_t room = kQueueLimit - std::min(kQueueLimit, m_queue.size());
        const size_t taken = std::min(room, frames.size());
        m_queue.insert(m_queue.end(), frames.begin(), frames.begin() + std::ptrdiff_t(taken));
        m_dropped += qint64(frames.size() - taken);
    }
    m_wake.notify_one();
}

void TraceLogger::run()
{
    bool begun = false;
    bool complete = false;
    std::vector<CanDisplayFrame> batch;
    QByteArray bytes;
    std::unique_lock lock(m_lock);
    while (true) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kFlushIntervalMs),
                        [this] { return m_stopRequested || !m_queue.empty(); });
        batch.swap(m_queue);
        const bool stopping = m_stopRequested;
        lock.unlock();

        bytes.clear();
        if (!begun && (!batch.empty() || stopping)) {
            bytes = m_formatter->begin(batch.empty() ? frameClockNowUs() : batch.front().timeUs);
            begun = true;
        }
        for (const CanDisplayFrame& frame : batch)
            m_formatter->append(frame, bytes);
        if (stopping)
            bytes += m_formatter->end();
        else
            m_formatter->flush(bytes);
        if (!write(bytes)) {
            lock.lock();
            m_accepting = false;
            m_queue.clear();
            break;
        }
        m_frames += qint64(batch.size());
        batch.clear();
        lock.lock();
        complete = stopping;
        if (complete)
            break;
    }
    lock.unlock();
    if (complete)
        rewriteStart();
    m_file.close();
    m_running = false;
}

// A format whose header sums up the file gets it once the file is complete.
void TraceLogger::rewriteStart()
{
    const QByteArray start = m_formatter->rewrittenStart();
    if (start.isEmpty() || !m_file.seek(0) || m_file.write(start) != start.size())
        return;
    m_file.seek(m_file.size());
}

bool TraceLogger::write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    const qint64 sizeBefore = m_file.size();
    const qint64 written = m_file.write(bytes);
    if (written == bytes.size()) {
        m_bytes += written;
        return true;
    }
    // The part of this batch that fit is cut off again: whatever the format, the file then
    // ends after a whole batch and reads cleanly to its end.
    const QString reason = m_file.errorString();
    m_file.resize(sizeBefore);
    emit failed(tr("写入记录文件 %1 失败（%2），已停止记录。文件中已写入的帧保留。").arg(m_path, reason));
    return false;
}
