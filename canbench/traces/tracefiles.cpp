/*
 * Picks a line reader by the file name's extension and wraps it in a LineTraceSource. A name that
 * no reader supports, or a file that fails to open, yields nothing, with the reason in error.
 */
#include "canbench/traces/tracefiles.h"

#include "canbench/traces/candumplog.h"
#include "canbench/traces/linetracesource.h"
#include "canbench/traces/tablelines.h"
#include "canbench/traces/traceformat.h"
#include "canbench/traces/vectorasc.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

std::unique_ptr<TraceLineReader> readerFor(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // The tables are checked first, since traceFormatForPath gives nothing for their extensions.
    if (suffix == QStringLiteral("txt") || suffix == QStringLiteral("csv")) {
        // A file without a modification time (on some network shares) reads as saved now.
        const QDateTime modified = info.lastModified();
        return std::make_unique<TableLineReader>(modified.isValid() ? modified : QDateTime::currentDateTime());
    }
    // TraceFormat(-1) matches no case, so an unknown extension falls through to nullptr; BLF is
    // only written, so it does too.
    switch (traceFormatForPath(path).value_or(TraceFormat(-1))) {
    case TraceFormat::CandumpLog:
        return std::make_unique<CandumpLineReader>();
    case TraceFormat::VectorAsc:
        // Without a start time in its header, the file counts from its modification time.
        return std::make_unique<AscLineReader>(info.lastModified().toMSecsSinceEpoch() * 1000);
    case TraceFormat::Blf:
        break;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<TraceSource> openTraceFile(const QString& path, QString& error)
{
    std::unique_ptr<TraceLineReader> reader = readerFor(path);
    if (!reader) {
        error = QCoreApplication::translate("TraceFiles", "不支持的文件类型：%1（支持 .log、.asc、.txt、.csv）")
                    .arg(QFileInfo(path).fileName());
        return nullptr;
    }
    auto source = std::make_unique<LineTraceSource>(std::move(reader));
    if (!source->open(path, error))
        return nullptr;
    return source;
}

TraceSourceOpener traceFileOpener(const QString& path)
{
    // The path is captured by value; each call builds a new source that reads from the file's
    // start.
    return [path](QString& error) { return openTraceFile(path, error); };
}
