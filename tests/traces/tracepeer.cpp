// The workbench's side of the peer check (peercheck.py): writes the sample trace in every
// format, and reads any trace file, both as JSON that the script compares with what
// python-can and can-utils make of the same files.
//   tracepeer write DIR   -> DIR/sample.log, DIR/sample.asc, DIR/sample.json (the frames)
//   tracepeer read FILE   -> {"frames": [...], "skipped": N, "error": "..."} on stdout

#include "sampleframes.h"

#include "canbench/traces/tracefiles.h"
#include "canbench/traces/traceformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace {

QJsonObject frameJson(const CanDisplayFrame& frame)
{
    return {
        {"id", qint64(frame.identifier)},
        {"extended", bool(frame.extended)},
        {"remote", bool(frame.remote)},
        {"fd", frame.protocol != FrameProtocol::Can},
        {"brs", frame.protocol == FrameProtocol::CanFdBrs},
        {"length", frame.length},
        {"data",
         QString::fromLatin1(
             QByteArray(reinterpret_cast<const char*>(frame.data), frame.remote ? 0 : frame.length).toHex())},
        {"channel", frame.channel},
        {"sent", frame.direction == FrameDirection::Sent},
        {"timeUs", double(frame.timeUs)},
    };
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int writeSamples(const QDir& dir)
{
    const std::vector<CanDisplayFrame> frames = sampleFrames();
    const int64_t first = std::min_element(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
        return a.timeUs < b.timeUs;
    })->timeUs;
    for (TraceFormat format : {TraceFormat::CandumpLog, TraceFormat::VectorAsc}) {
        const std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(format);
        QByteArray bytes = formatter->begin(first);
        for (const CanDisplayFrame& frame : frames)
            formatter->append(frame, bytes);
        bytes += formatter->end();
        if (!writeFile(dir.filePath("sample" + traceFormatExtension(format)), bytes))
            return 1;
    }
    QJsonArray expected;
    for (const CanDisplayFrame& frame : frames)
        expected.append(frameJson(frame));
    return writeFile(dir.filePath("sample.json"), QJsonDocument(expected).toJson()) ? 0 : 1;
}

int readTrace(const QString& path)
{
    QString error;
    const std::unique_ptr<TraceSource> source = openTraceFile(path, error);
    QJsonArray frames;
    while (source) {
        const std::optional<CanDisplayFrame> frame = source->next();
        if (!frame)
            break;
        frames.append(frameJson(*frame));
    }
    const QJsonObject result{{"frames", frames},
                             {"skipped", source ? source->skippedLines() : 0},
                             {"error", source ? source->error() : error}};
    std::fputs(QJsonDocument(result).toJson().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "write")
        return writeSamples(QDir(args[2]));
    if (args.size() == 3 && args[1] == "read")
        return readTrace(args[2]);
    std::fputs("usage: tracepeer write DIR | tracepeer read FILE\n", stderr);
    return 2;
}
