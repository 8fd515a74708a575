#pragma once
// Writing frames in the trace formats that other tools read. A formatter streams: begin()
// once, append() for each frame in time order, end() once; the bytes go wherever the caller
// keeps them (a file saved at once, or a logger writing as frames come).

#include "canbench/frames/canrecords.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

enum class TraceFormat {
    CandumpLog, // ".log", as candump -L of can-utils writes it
    VectorAsc,  // ".asc"
    Blf,        // ".blf", Vector's binary logging format (written only)
};

// The format that a file name's extension asks for (any case); nothing for any other name,
// among them the workbench's own ".txt" and ".csv" tables, which the record window writes.
std::optional<TraceFormat> traceFormatForPath(const QString& path);
// The extension with its dot (".log").
QString traceFormatExtension(TraceFormat format);

class TraceFormatter {
public:
    virtual ~TraceFormatter() = default;
    // The file's start; firstFrameUs is the time of the earliest frame that will follow.
    virtual QByteArray begin(int64_t firstFrameUs) = 0;
    // Adds the frame's line to out.
    virtual void append(const CanDisplayFrame& frame, QByteArray& out) = 0;
    virtual QByteArray end() = 0;
    // For a format whose header sums up the whole file (BLF: its size, frame count and end
    // time), the bytes to write over the file's start once end() was written; empty for the
    // others. Readers take a file whose start was not rewritten as well.
    virtual QByteArray rewrittenStart() const { return {}; }
    // Adds to out what append() still holds back (BLF: the objects of a container that is
    // not full yet), so that the bytes written so far read as a whole file.
    virtual void flush(QByteArray& out) { Q_UNUSED(out); }
};

std::unique_ptr<TraceFormatter> makeTraceFormatter(TraceFormat format);
