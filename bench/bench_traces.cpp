// Trace writing and reading speed, for a disk logger that keeps up with both channels at
// full load (about 2 x 8,000 classic or 2 x 3,000 CAN FD frames per second) and a replay
// that reads ahead of its frames. Each writer formats frames into memory; each reader streams
// the written file back through openTraceFile. Figures are frames per second and MB/s.
//   bench_traces [frames]   (default 1,000,000: half classic 8-byte, half CAN FD 64-byte)

#include "canbench/traces/tracefiles.h"
#include "canbench/traces/traceformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<CanDisplayFrame> mixedFrames(int count)
{
    std::vector<CanDisplayFrame> frames(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CanDisplayFrame& frame = frames[size_t(i)];
        const bool fd = i % 2;
        frame.identifier = fd ? 0x18DA0000u + uint32_t(i % 256) : uint32_t(i % 0x800);
        frame.extended = fd;
        frame.protocol = fd ? FrameProtocol::CanFdBrs : FrameProtocol::Can;
        frame.length = fd ? 64 : 8;
        frame.channel = uint8_t(i % 4 < 2);
        for (int b = 0; b < frame.length; ++b)
            frame.data[b] = uint8_t(i + b * 31);
        frame.timeUs = 1700000000000000 + int64_t(i) * 125;
    }
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;
    const std::vector<CanDisplayFrame> frames = mixedFrames(count);
    QTemporaryDir dir;
    std::printf("%d frames, half classic 8-byte, half CAN FD 64-byte\n", count);
    std::printf("%-12s %14s %10s %14s %10s %12s\n", "format", "write frame/s", "write MB/s", "read frame/s",
                "read MB/s", "bytes/frame");
    for (TraceFormat format : {TraceFormat::CandumpLog, TraceFormat::VectorAsc, TraceFormat::Blf}) {
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(format);
        QByteArray bytes = formatter->begin(frames.front().timeUs);
        for (const CanDisplayFrame& frame : frames)
            formatter->append(frame, bytes);
        bytes += formatter->end();
        const double writeSeconds = double(timer.nsecsElapsed()) / 1e9;

        const QString path = dir.filePath("trace" + traceFormatExtension(format));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        file.close();
        QString error;
        const std::unique_ptr<TraceSource> source = openTraceFile(path, error);
        double readSeconds = 0;
        qint64 read = 0;
        if (source) {
            timer.restart();
            while (source->next())
                ++read;
            readSeconds = double(timer.nsecsElapsed()) / 1e9;
        }
        const double mb = double(bytes.size()) / 1e6;
        if (source && read == count)
            std::printf("%-12s %14.0f %10.1f %14.0f %10.1f %12.1f\n", qPrintable(traceFormatExtension(format)),
                        count / writeSeconds, mb / writeSeconds, count / readSeconds, mb / readSeconds,
                        double(bytes.size()) / count);
        else
            std::printf("%-12s %14.0f %10.1f %14s %10s %12.1f\n", qPrintable(traceFormatExtension(format)),
                        count / writeSeconds, mb / writeSeconds, "-", "-", double(bytes.size()) / count);
    }
    return 0;
}
