// DBC loading: any bytes handed to the loader (our own passes and the parser), then every
// signal of what loaded packed and unpacked in frames of its message's length, every
// message's multiplexing decoded and composed, and every query the windows make.

#include "fuzzcheck.h"

#include "canbench/dbc/candbc.h"
#include "canbench/dbc/signalcodec.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Frame = std::array<uchar, kMaxFrameBytes>;

// All zeros, all ones, and a mixed pattern.
std::array<Frame, 3> patterns()
{
    std::array<Frame, 3> frames{};
    frames[1].fill(0xFF);
    const uchar mixed[] = {0x5A, 0xA5, 0x3C, 0xC3, 0x0F, 0xF0, 0x81, 0x7E, 0x01, 0x02, 0x04};
    for (size_t i = 0; i < frames[2].size(); ++i)
        frames[2][i] = uchar(mixed[i % sizeof mixed] + i / sizeof mixed);
    return frames;
}

const std::array<Frame, 3> kPatterns = patterns();

void exerciseSignal(const DbcSignal& signal, int frameBytes)
{
    const SignalLayout& layout = signal.layout;
    FUZZ_CHECK(!layout.usable() || (layout.length >= 1 && layout.length <= 64));
    const QCanSignalDescription& description = signal.description;
    decimalsForFactor(description.factor());
    signalRange(description, layout);
    const double values[] = {0.0, description.minimum(), description.maximum(), description.offset(),
                             description.offset() + description.factor()};
    for (const Frame& pattern : kPatterns) {
        // Unpacking any frame and packing the value back gives the same bytes, where the
        // arithmetic is exact: integer fields with factor 1 and offset 0. The buffer is as
        // long as the message's frames: a field past them would be caught reading outside.
        std::vector<uchar> frame(pattern.begin(), pattern.begin() + frameBytes);
        uchar* bytes = frame.data();
        double physical = 0.0;
        if (unpackSignalValue(layout, bytes, &physical)) {
            double raw = 0.0;
            FUZZ_CHECK(unpackRawValue(layout, bytes, &raw));
            quint32 key = 0;
            if (valueTableKey(layout, raw, &key))
                FUZZ_CHECK(rawValueOfKey(layout, key) == raw);
            shownValue(physical, decimalsForFactor(description.factor()));
            const bool exact = layout.factor == 1.0 && layout.offset == 0.0 && layout.length <= 52
                && (layout.kind == SignalLayout::Kind::Unsigned || layout.kind == SignalLayout::Kind::Signed);
            FUZZ_CHECK(packSignalValue(layout, physical, bytes));
            if (exact)
                FUZZ_CHECK(std::memcmp(bytes, pattern.data(), size_t(frameBytes)) == 0);
        }
        for (double value : values) {
            std::memcpy(bytes, pattern.data(), size_t(frameBytes));
            FUZZ_CHECK(packSignalValue(layout, value, bytes) == layout.usable());
            if (!layout.usable())
                FUZZ_CHECK(std::memcmp(bytes, pattern.data(), size_t(frameBytes)) == 0);
        }
    }
}

bool switchHolds(const DbcMessage& message, const MultiplexCondition& condition, const uchar* bytes)
{
    double raw = 0;
    if (!unpackRawValue(message.signalMap.value(condition.switchName).layout, bytes, &raw))
        return false;
    for (const MultiplexRange& range : condition.ranges) {
        if (raw >= double(range.minimum) && raw <= double(range.maximum))
            return true;
    }
    return false;
}

// A carried signal can be read, and each of its switches is carried and selects it; a
// skipped one is never carried. Composing a frame packs only carried signals.
void exerciseMultiplexing(const DbcMessage& message)
{
    const SignalPresence presence(message);
    std::vector<bool> present;
    for (const Frame& pattern : kPatterns) {
        std::vector<uchar> frame(pattern.begin(), pattern.begin() + message.frameBytes);
        presence.evaluate(frame.data(), present);
        FUZZ_CHECK(present.size() == size_t(message.signalOrder.size()));
        for (int i = 0; i < message.signalOrder.size(); ++i) {
            if (!present[size_t(i)])
                continue;
            FUZZ_CHECK(presence.skipReason(i).isEmpty());
            const DbcSignal& signal = message.signalMap[message.signalOrder[i]];
            FUZZ_CHECK(signal.layout.usable());
            for (const MultiplexCondition& condition : signal.multiplexing) {
                const int switchIndex = int(message.signalOrder.indexOf(condition.switchName));
                FUZZ_CHECK(switchIndex >= 0 && present[size_t(switchIndex)]);
                FUZZ_CHECK(switchHolds(message, condition, frame.data()));
            }
        }
        std::vector<bool> composed;
        presence.compose(frame.data(), composed, [&](int index) {
            FUZZ_CHECK(presence.skipReason(index).isEmpty());
            const SignalLayout& layout = message.signalMap[message.signalOrder[index]].layout;
            FUZZ_CHECK(packRawValue(layout, 1.0, frame.data()));
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CanDBC dbc; // reused like the workspace's one object
    dbc.setEncoding(QStringLiteral("Utf-8"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!dbc.loadBytes(bytes))
        return 0;

    quint32 previous = 0;
    for (int index = 0; index < dbc.messageCount(); ++index) {
        const DbcMessage& message = dbc.message(index);
        FUZZ_CHECK(message.id == dbc.messageId(index));
        FUZZ_CHECK(index == 0 || message.id > previous);
        FUZZ_CHECK(dbc.containsMessage(message.id));
        FUZZ_CHECK(dbc.indexOfMessage(message.id) == index);
        previous = message.id;
        dbc.messageAttributeInt(index, QStringLiteral("GenMsgCycleTime"));
        bool found = false;
        dbc.valueDescriptions(message.id, &found);
        FUZZ_CHECK(message.signalOrder.size() == message.signalMap.size());
        for (const QString& name : message.signalOrder)
            FUZZ_CHECK(message.signalMap.contains(name));
        FUZZ_CHECK(message.frameBytes >= kClassicFrameBytes && message.frameBytes <= kMaxFrameBytes);
        FUZZ_CHECK(message.canFd || message.frameBytes == kClassicFrameBytes);
        for (const DbcSignal& signal : message.signalMap)
            exerciseSignal(signal, message.frameBytes);
        exerciseMultiplexing(message);
    }
    dbc.skippedSignals();
    return 0;
}
