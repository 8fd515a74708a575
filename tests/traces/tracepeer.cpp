// The workbench's side of the peer check (peercheck.py): writes the sample trace in every
// format, and reads any trace file, both as JSON that the script compares with what
// python-can and can-utils make of the same files.
//   tracepeer write DIR   -> DIR/sample.log, .asc and .blf, DIR/sample.json (the frames), and
//                            DIR/long.blf (the sample 100 times, each 10 s later)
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

// Must match peercheck.py.
constexpr int kRepeats = 100;
constexpr int64_t kRepeatUs = 10000000;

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

// The file as written at once: the formatter's bytes, their start rewritten at the end.
QByteArray formatted(TraceFormat format, const std::vector<CanDisplayFrame>& frames)
{
    const int64_t first = std::min_element(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
        return a.timeUs < b.timeUs;
    })->timeUs;
    const std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(format);
    QByteArray bytes = formatter->begin(first);
    for (const CanDisplayFrame& frame : frames)
        formatter->append(frame, bytes);
    bytes += formatter->end();
    const QByteArray start = formatter->rewrittenStart();
    return bytes.replace(0, start.size(), start);
}

int writeSamples(const QDir& dir)
{
    const std::vector<CanDisplayFrame> frames = sampleFrames();
    for (TraceFormat format : {TraceFormat::CandumpLog, TraceFormat::VectorAsc, TraceFormat::Blf}) {
        if (!writeFile(dir.filePath("sample" + traceFormatExtension(format)), formatted(format, frames)))
            return 1;
    }
    // Enough frames for several BLF containers: the sample again and again, each time
    // kRepeatUs later.
    std::vector<CanDisplayFrame> repeated;
    for (int round = 0; round < kRepeats; ++round) {
        for (CanDisplayFrame frame : frames) {
            frame.timeUs += round * kRepeatUs;
            repeated.push_back(frame);
        }
    }
    if (!writeFile(dir.filePath("long.blf"), formatted(TraceFormat::Blf, repeated)))
        return 1;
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
