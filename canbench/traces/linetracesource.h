#pragma once
// A trace read one text line at a time from its file, through a reader of its format.

#include "canbench/traces/tracesource.h"

#include <QByteArrayView>
#include <QFile>

#include <memory>

enum class TraceLine {
    Frame,     // the line held a frame
    Other,     // a header, comment or event that holds no frame
    Malformed, // a frame line that could not be read
};

// Reads the lines of one format in file order; it may keep what earlier lines said (an ASC
// header's start time, say).
class TraceLineReader {
public:
    virtual ~TraceLineReader() = default;
    virtual TraceLine read(QByteArrayView line, CanDisplayFrame& frame) = 0;
};

class LineTraceSource : public TraceSource {
public:
    // Longer lines are malformed in every format; they are skipped without being held.
    static constexpr qint64 kMaxLineLength = 4096;

    explicit LineTraceSource(std::unique_ptr<TraceLineReader> reader);

    // Opens the file; false with the reason when it cannot be read.
    bool open(const QString& path, QString& error);

    std::optional<CanDisplayFrame> next() override;
    qint64 skippedLines() const override { return m_skipped; }
    double progress() const override;
    QString error() const override { return m_error; }

private:
    // The next line without its end, or false at the end or on a failed read.
    bool readLine(QByteArray& line, bool& tooLong);

    std::unique_ptr<TraceLineReader> m_reader;
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_skipped = 0;
    QString m_error;
    bool m_done = false;
};
