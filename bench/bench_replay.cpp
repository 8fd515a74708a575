// Timing of the replay: a recorded 10 ms cycle and a burst pattern, written as candump
// logs, are played by the replay onto the virtual CAN bus through the CAN FD family, at
// speeds 1 and 2, while a listener on the bus takes the arrival time of every frame. Prints
// per run the error of each replayed gap against the recorded gap divided by the speed
// (median, 99th percentile, worst), both where the replay handed the frame to the device
// and where the listener saw it, and the replayed span against the recorded one.
//
// usage: bench_replay [frames] [trace...]   (default 500 frames per pattern: about 20 s)
// Each trace given (a candump log written by another tool, say) is replayed as a further
// pattern, with its first frames up to the count.

#include "canbench/device/canconnection.h"
#include "canbench/replay/replayplayer.h"
#include "canbench/sending/sentframes.h"
#include "canbench/traces/tracefiles.h"
#include "canbench/traces/traceformat.h"
#include "tests/support/virtualbus.h"

#include <QCanBusDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kStartUs = 1700000000000000;

struct Pattern {
    const char* name;
    std::vector<CanDisplayFrame> frames;
    QString path;  // the trace it came from; written out when empty
};

CanDisplayFrame frameAt(uint32_t identifier, int64_t timeUs)
{
    CanDisplayFrame frame{};
    frame.identifier = identifier;
    frame.length = 8;
    frame.timeUs = timeUs;
    return frame;
}

Pattern cycle(int count)
{
    Pattern pattern{"10 ms cycle", {}};
    for (int i = 0; i < count; ++i)
        pattern.frames.push_back(frameAt(0x100, kStartUs + int64_t(i) * 10000));
    return pattern;
}

// Bursts of five frames 250 µs apart, every 50 ms.
Pattern bursts(int count)
{
    Pattern pattern{"bursts", {}};
    for (int burst = 0; burst < count / 5; ++burst)
        for (int i = 0; i < 5; ++i)
            pattern.frames.push_back(frameAt(0x200 + uint32_t(i), kStartUs + int64_t(burst) * 50000 + i * 250));
    return pattern;
}

bool readTrace(const QString& path, int count, Pattern& pattern)
{
    QString error;
    std::unique_ptr<TraceSource> source = openTraceFile(path, error);
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    while (int(pattern.frames.size()) < count)
        if (std::optional<CanDisplayFrame> frame = source->next())
            pattern.frames.push_back(*frame);
        else
            break;
    return !pattern.frames.empty();
}

bool writeLog(const QString& path, const Pattern& pattern)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(TraceFormat::CandumpLog);
    QByteArray bytes = formatter->begin(pattern.frames.front().timeUs);
    for (const CanDisplayFrame& frame : pattern.frames)
        formatter->append(frame, bytes);
    bytes += formatter->end();
    return file.write(bytes) == bytes.size();
}

struct Errors {
    double p50 = 0, p99 = 0, worst = 0, spanRatio = 0;
};

// Gap errors of the replayed times (µs) against the recorded ones divided by the speed.
Errors gapErrors(const std::vector<int64_t>& replayedUs, const Pattern& pattern, double speed)
{
    std::vector<double> errors;
    const size_t n = std::min(replayedUs.size(), pattern.frames.size());
    for (size_t i = 1; i < n; ++i) {
        const double recorded = double(pattern.frames[i].timeUs - pattern.frames[i - 1].timeUs) / speed;
        errors.push_back(std::abs(double(replayedUs[i] - replayedUs[i - 1]) - recorded));
    }
    Errors out;
    if (errors.empty())
        return out;
    std::sort(errors.begin(), errors.end());
    out.p50 = errors[errors.size() / 2];
    out.p99 = errors[std::min(errors.size() - 1, size_t(double(errors.size()) * 0.99))];
    out.worst = errors.back();
    const double recordedSpan = double(pattern.frames[n - 1].timeUs - pattern.frames[0].timeUs) / speed;
    out.spanRatio = double(replayedUs[n - 1] - replayedUs[0]) / recordedSpan;
    return out;
}

int64_t steadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    std::vector<Pattern> patterns{cycle(count), bursts(count)};
    for (int i = 2; i < argc; ++i) {
        patterns.push_back({argv[i], {}, QString::fromLocal8Bit(argv[i])});
        if (!readTrace(patterns.back().path, count, patterns.back()))
            return 1;
    }
    VirtualBus bus;
    if (!bus.setUp()) {
        std::fprintf(stderr, "the virtual bus did not start\n");
        return 1;
    }
    std::unique_ptr<QCanBusDevice> listener = bus.peer(0);
    CanConnection connection;
    if (!listener || connection.open(CanDeviceType::CanFd, 0) != 1 || connection.start(3, 3) != 1) {
        std::fprintf(stderr, "the CAN FD device or the listener did not open\n");
        return 1;
    }
    std::vector<int64_t> arrivalsUs;
    QObject::connect(listener.get(), &QCanBusDevice::framesReceived, listener.get(), [&] {
        const int64_t now = steadyUs();
        for (const QCanBusFrame& frame : listener->readAllFrames())
            if (frame.frameType() == QCanBusFrame::DataFrame)
                arrivalsUs.push_back(now);
    });

    ReplayPlayer player;
    SentFrames sentFrames;
    player.setTarget(connection.target());
    player.setSentFrames(&sentFrames);
    QTemporaryDir dir;

    std::printf("bench_replay: %d frames per pattern, CAN FD family on the virtual bus\n", count);
    std::printf("gap error = |replayed gap - recorded gap / speed|, in µs\n\n");
    std::printf("%-12s %5s %-10s %10s %10s %10s %12s\n", "pattern", "speed", "where", "p50", "p99", "worst",
                "span ratio");
    for (const Pattern& pattern : patterns) {
        QString path = pattern.path;
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("%1.log").arg(&pattern - patterns.data()));
            if (!writeLog(path, pattern))
                return 1;
        }
        for (const double speed : {1.0, 2.0}) {
            arrivalsUs.clear();
            sentFrames.take();
            ReplaySettings settings;
            settings.speed = speed;
            // Every frame to the channel the listener is on.
            settings.deviceChannelOf = {0, 0};
            QString error;
            QEventLoop loop;
            QObject::connect(&player, &ReplayPlayer::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            if (!player.start(traceFileOpener(path), settings, error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            loop.exec();
            // The listener's last frames are still on their way.
            QEventLoop settle;
            QTimer::singleShot(300, &settle, &QEventLoop::quit);
            settle.exec();

            std::vector<int64_t> handedUs;
            for (const CanDisplayFrame& frame : sentFrames.take().frames)
                handedUs.push_back(frame.timeUs);
            const Errors handed = gapErrors(handedUs, pattern, speed);
            const Errors seen = gapErrors(arrivalsUs, pattern, speed);
            std::printf("%-12s %5.1f %-10s %10.1f %10.1f %10.1f %12.4f\n", pattern.name, speed, "handed", handed.p50,
                        handed.p99, handed.worst, handed.spanRatio);
            std::printf("%-12s %5.1f %-10s %10.1f %10.1f %10.1f %12.4f   (%zu of %zu frames seen)\n", pattern.name,
                        speed, "on the bus", seen.p50, seen.p99, seen.worst, seen.spanRatio, arrivalsUs.size(),
                        pattern.frames.size());
        }
    }
    connection.close();
    return 0;
}
