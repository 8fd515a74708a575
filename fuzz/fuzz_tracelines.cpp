// Trace file lines read by the candump, ASC and record-window table readers. Every frame they
// give must be one the bus can carry, and the candump and ASC writers must give it back the
// same through their readers.

#include "fuzzcheck.h"

#include "canbench/frames/framerow.h"
#include "canbench/traces/candumplog.h"
#include "canbench/traces/tablelines.h"
#include "canbench/traces/traceformat.h"
#include "canbench/traces/vectorasc.h"

#include <QByteArray>
#include <QDateTime>

#include <cstring>

namespace {

void checkFrame(const CanDisplayFrame& frame)
{
    FUZZ_CHECK(frame.channel <= 1);
    FUZZ_CHECK(frame.identifier <= (frame.extended ? kCanIdMask : 0x7FFu));
    FUZZ_CHECK(frame.length <= (frame.protocol == FrameProtocol::Can ? 8 : 64));
    FUZZ_CHECK(!frame.remote || frame.protocol == FrameProtocol::Can);
}

bool sameFrame(const CanDisplayFrame& a, const CanDisplayFrame& b)
{
    return a.identifier == b.identifier && a.extended == b.extended && a.remote == b.remote && a.channel == b.channel
        && a.length == b.length && a.protocol == b.protocol && a.direction == b.direction
        && (a.remote || std::memcmp(a.data, b.data, a.length) == 0);
}

// The frame written by the format's writer and read back by its reader.
void checkRoundTrip(TraceFormat format, const CanDisplayFrame& frame, bool sameTime)
{
    const std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(format);
    QByteArray bytes = formatter->begin(frame.timeUs);
    formatter->append(frame, bytes);
    bytes += formatter->end();
    CandumpLineReader candump;
    AscLineReader asc;
    TraceLineReader& reader = format == TraceFormat::CandumpLog ? static_cast<TraceLineReader&>(candump) : asc;
    int frames = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        CanDisplayFrame read{};
        const TraceLine kind = reader.read(line, read);
        FUZZ_CHECK(kind != TraceLine::Malformed);
        if (kind == TraceLine::Frame) {
            ++frames;
            FUZZ_CHECK(sameFrame(read, frame));
            FUZZ_CHECK(!sameTime || read.timeUs == frame.timeUs);
        }
    }
    FUZZ_CHECK(frames == 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietLogging();
    qputenv("TZ", "UTC");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    CandumpLineReader candump;
    AscLineReader asc;
    TableLineReader table(QDateTime::fromSecsSinceEpoch(1700000000));
    for (const QByteArray& line : input.split('\n')) {
        CanDisplayFrame frame{};
        if (candump.read(line, frame) == TraceLine::Frame) {
            checkFrame(frame);
            checkRoundTrip(TraceFormat::CandumpLog, frame, true);
        }
        frame = {};
        if (asc.read(line, frame) == TraceLine::Frame) {
            checkFrame(frame);
            // A time far from today may fall outside the years that the ASC header holds.
            const bool ordinaryTime = frame.timeUs >= 0 && frame.timeUs < 253402300799000000;
            checkRoundTrip(TraceFormat::CandumpLog, frame, ordinaryTime);
            checkRoundTrip(TraceFormat::VectorAsc, frame, ordinaryTime);
        }
        frame = {};
        if (table.read(line, frame) == TraceLine::Frame) {
            checkFrame(frame);
            const QByteArray again = frameRowTexts(FrameRecord{frame, 1}).join(',').toUtf8() + ',';
            CanDisplayFrame read{};
            FUZZ_CHECK(table.read(again, read) == TraceLine::Frame && sameFrame(read, frame));
        }
    }
    return 0;
}
