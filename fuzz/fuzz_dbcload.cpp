// DBC loading: any bytes handed to the loader (our own passes and the parser), then every
// signal of what loaded packed and unpacked, and every query the windows make.

#include "fuzzcheck.h"

#include "canbench/dbc/candbc.h"
#include "canbench/dbc/signalcodec.h"

#include <cmath>
#include <cstring>

namespace {

const uchar kPatterns[][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x5A, 0xA5, 0x3C, 0xC3, 0x0F, 0xF0, 0x81, 0x7E},
};

void exerciseSignal(const DbcSignal& signal)
{
    const SignalLayout& layout = signal.layout;
    FUZZ_CHECK(!layout.usable() || (layout.length >= 1 && layout.length <= 64));
    const QCanSignalDescription& description = signal.description;
    decimalsForFactor(description.factor());
    signalRange(description, layout);
    const double values[] = {0.0, description.minimum(), description.maximum(), description.offset(),
                             description.offset() + description.factor()};
    for (const uchar* pattern : kPatterns) {
        // Unpacking any frame and packing the value back gives the same bytes, where the
        // arithmetic is exact: integer fields with factor 1 and offset 0.
        uchar bytes[8];
        std::memcpy(bytes, pattern, 8);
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
                FUZZ_CHECK(std::memcmp(bytes, pattern, 8) == 0);
        }
        for (double value : values) {
            std::memcpy(bytes, pattern, 8);
            FUZZ_CHECK(packSignalValue(layout, value, bytes) == layout.usable());
            if (!layout.usable())
                FUZZ_CHECK(std::memcmp(bytes, pattern, 8) == 0);
        }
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
        for (const DbcSignal& signal : message.signalMap)
            exerciseSignal(signal);
    }
    return 0;
}
