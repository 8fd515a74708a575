/*
 * Maps the trace formats to their file extensions and formatters, and maps a path back to its
 * format by a case-insensitive suffix match.
 */
#include "canbench/traces/traceformat.h"

#include "blf.h"
#include "candumplog.h"
#include "vectorasc.h"

std::optional<TraceFormat> traceFormatForPath(const QString& path)
{
    // Each format's extension is tried in turn, so "trace.ASC" gives VectorAsc, while ".txt"
    // matches none of them.
    for (TraceFormat format : {TraceFormat::CandumpLog, TraceFormat::VectorAsc, TraceFormat::Blf}) {
        if (path.endsWith(traceFormatExtension(format), Qt::CaseInsensitive))
            return format;
    }
    return std::nullopt;
}

QString traceFormatExtension(TraceFormat format)
{
    switch (format) {
    case TraceFormat::CandumpLog:
        return QStringLiteral(".log");
    case TraceFormat::VectorAsc:
        return QStringLiteral(".asc");
    case TraceFormat::Blf:
        return QStringLiteral(".blf");
    }
    // Reached only for a value outside the enum, as is the nullptr below.
    return QString();
}

std::unique_ptr<TraceFormatter> makeTraceFormatter(TraceFormat format)
{
    switch (format) {
    case TraceFormat::CandumpLog:
        return std::make_unique<CandumpLogFormatter>();
    case TraceFormat::VectorAsc:
        return std::make_unique<AscFormatter>();
    case TraceFormat::Blf:
        return std::make_unique<BlfFormatter>();
    }
    return nullptr;
}
