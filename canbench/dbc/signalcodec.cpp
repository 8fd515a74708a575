#include "canbench/dbc/signalcodec.h"

#include <QCanSignalDescription>
#include <QtEndian>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kTwoPow64 = 18446744073709551616.0;

SignalLayout::Kind kindOf(QtCanBus::DataFormat format, int length)
{
    switch (format) {
    case QtCanBus::DataFormat::UnsignedInteger:
        return SignalLayout::Kind::Unsigned;
    case QtCanBus::DataFormat::SignedInteger:
        return SignalLayout::Kind::Signed;
    case QtCanBus::DataFormat::Float:
        return length == 32 ? SignalLayout::Kind::Float32 : SignalLayout::Kind::Unsupported;
    case QtCanBus::DataFormat::Double:
        return length == 64 ? SignalLayout::Kind::Float64 : SignalLayout::Kind::Unsupported;
    default:
        return SignalLayout::Kind::Unsupported;
    }
}

// The raw field value of a rounded raw number: its low bits in two's complement, wrapped
// modulo 2^64 rather than clamped, so that out-of-range values behave like integer overflow.
quint64 wrappedRaw(double raw)
{
    if (!std::isfinite(raw))
        return 0;
    if (raw >= -kTwoPow63 && raw < kTwoPow63)
        return static_cast<quint64>(static_cast<qint64>(raw));
    double wrapped = std::fmod(raw, kTwoPow64);
    if (wrapped < 0)
        wrapped += kTwoPow64;
    if (wrapped >= kTwoPow64)
        return 0;
    return static_cast<quint64>(wrapped);
}

quint64 fieldOf(const SignalLayout& layout, double raw)
{
    switch (layout.kind) {
    case SignalLayout::Kind::Float32: {
        const float value = static_cast<float>(raw);
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    case SignalLayout::Kind::Float64: {
        quint64 bits;
        std::memcpy(&bits, &raw, sizeof bits);
        return bits;
    }
    default:
        return wrappedRaw(std::round(raw)) & layout.mask;
    }
}

double rawOf(const SignalLayout& layout, quint64 field)
{
    switch (layout.kind) {
    case SignalLayout::Kind::Signed:
        if (layout.length < 64 && (field >> (layout.length - 1)) & 1)
            field |= ~layout.mask;
        return static_cast<double>(static_cast<qint64>(field));
    case SignalLayout::Kind::Float32: {
        const quint32 bits = static_cast<quint32>(field);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case SignalLayout::Kind::Float64: {
        double value;
        std::memcpy(&value, &field, sizeof value);
        return value;
    }
    default:
        return static_cast<double>(field);
    }
}

// Keys of a field that holds negative values are read as signed numbers.
bool keysAreSigned(const SignalLayout& layout)
{
    return layout.kind != SignalLayout::Kind::Unsigned;
}

// 2^bits - 1, or for bits beyond a double's 53-bit mantissa the largest double below 2^bits
// (2^bits - 1 itself would round up to 2^bits, which wraps to 0 when packed).
double belowPowerOfTwo(int bits)
{
    const double power = std::ldexp(1.0, bits);
    const double below = power - 1.0;
    return below < power ? below : std::nextafter(power, 0.0);
}

quint64 loadWord(const SignalLayout& layout, const uchar* bytes)
{
    const uchar* word = bytes + layout.window;
    return layout.motorola ? qFromBigEndian<quint64>(word) : qFromLittleEndian<quint64>(word);
}

void storeWord(const SignalLayout& layout, quint64 word, uchar* bytes)
{
    uchar* at = bytes + layout.window;
    if (layout.motorola)
        qToBigEndian(word, at);
    else
        qToLittleEndian(word, at);
}

quint64 spillMask(const SignalLayout& layout)
{
    return (quint64(1) << layout.spill) - 1;
}

quint64 readField(const SignalLayout& layout, const uchar* bytes)
{
    const quint64 word = loadWord(layout, bytes);
    if (!layout.spill)
        return (word >> layout.shift) & layout.mask;
    const quint64 next = bytes[layout.window + 8];
    if (layout.motorola)
        return ((word << layout.spill) | (next >> (8 - layout.spill))) & layout.mask;
    return ((word >> layout.shift) | (next << (64 - layout.shift))) & layout.mask;
}

void writeField(const SignalLayout& layout, quint64 field, uchar* bytes)
{
    quint64 word = loadWord(layout, bytes);
    if (!layout.spill) {
        word = (word & ~(layout.mask << layout.shift)) | (field << layout.shift);
    } else if (layout.motorola) {
        word = (word & ~(layout.mask >> layout.spill)) | (field >> layout.spill);
        const int low = 8 - layout.spill;
        uchar& next = bytes[layout.window + 8];
        next = uchar((next & ~(spillMask(layout) << low)) | ((field & spillMask(layout)) << low));
    } else {
        word = (word & ~(layout.mask << layout.shift)) | (field << layout.shift);
        uchar& next = bytes[layout.window + 8];
        next = uchar((next & ~spillMask(layout)) | ((field >> (64 - layout.shift)) & spillMask(layout)));
    }
    storeWord(layout, word, bytes);
}

} // namespace

SignalLayout signalLayout(const QCanSignalDescription& signal, int frameBytes)
{
    SignalLayout layout;
    // The description keeps NaN, its "no factor", for a factor it refuses (zero or nearly
    // so); unscaled is what that means, not a NaN in every value.
    layout.factor = qIsNaN(signal.factor()) ? 1.0 : signal.factor();
    layout.offset = signal.offset();
    const int length = signal.bitLength();
    const int start = signal.startBit();
    if (length < 1 || length > 64)
        return layout;
    layout.length = static_cast<quint8>(length);
    layout.mask = length == 64 ? ~quint64(0) : (quint64(1) << length) - 1;
    layout.motorola = signal.dataEndian() == QSysInfo::BigEndian;
    // The bytes the field covers. A Motorola field's most significant bit is the start bit;
    // the rest run toward bit 0 of that byte and on from bit 7 of the next one.
    const int first = start / 8;
    const int inFirst = layout.motorola ? start % 8 + 1 : 8 - start % 8;
    const int last = first + (length > inFirst ? (length - inFirst + 7) / 8 : 0);
    if (last >= std::clamp(frameBytes, kClassicFrameBytes, kMaxFrameBytes))
        return layout;
    if (last - first < 8) {
        // The word ends with the field's last byte, or is the frame's first eight bytes.
        layout.window = static_cast<quint8>(std::max(0, last - 7));
        // In the big-endian word, byte b occupies bits (7 - b) * 8 .. + 7.
        const int shift =
            layout.motorola ? (7 - (first - layout.window)) * 8 + start % 8 - length + 1 : start - 8 * layout.window;
        layout.shift = static_cast<quint8>(shift);
    } else {
        layout.window = static_cast<quint8>(first);
        layout.shift = static_cast<quint8>(layout.motorola ? 0 : start % 8);
        layout.spill = static_cast<quint8>(length - (layout.motorola ? start % 8 + 57 : 64 - start % 8));
    }
    layout.kind = kindOf(signal.dataFormat(), length);
    return layout;
}

bool packRawValue(const SignalLayout& layout, double raw, uchar* bytes)
{
    if (!layout.usable())
        return false;
    writeField(layout, fieldOf(layout, raw), bytes);
    return true;
}

bool unpackRawValue(const SignalLayout& layout, const uchar* bytes, double* raw)
{
    if (!layout.usable())
        return false;
    *raw = rawOf(layout, readField(layout, bytes));
    return true;
}

bool packSignalValue(const SignalLayout& layout, double physical, uchar* bytes)
{
    return packRawValue(layout, (physical - layout.offset) / layout.factor, bytes);
}

bool unpackSignalValue(const SignalLayout& layout, const uchar* bytes, double* physical)
{
    double raw = 0;
    if (!unpackRawValue(layout, bytes, &raw))
        return false;
    *physical = layout.physical(raw);
    return true;
}

int decimalsForFactor(double factor)
{
    const QString text = QString::number(factor, 'g', 6);
    if (text.contains(QLatin1Char('e')))
        return text.right(2).toInt();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

QString shownValue(double physical, int decimals)
{
    return QString::number(physical, 'f', decimals);
}

double rawValueOfKey(const SignalLayout& layout, quint32 key)
{
    return keysAreSigned(layout) ? double(qint32(key)) : double(key);
}

bool valueTableKey(const SignalLayout& layout, double raw, quint32* key)
{
    if (raw != std::trunc(raw))
        return false;
    const bool inRange = keysAreSigned(layout)
        ? raw >= double(std::numeric_limits<qint32>::min()) && raw <= double(std::numeric_limits<qint32>::max())
        : raw >= 0 && raw <= double(std::numeric_limits<quint32>::max());
    if (!inRange)
        return false;
    *key = static_cast<quint32>(static_cast<qint64>(raw));
    return true;
}

SignalRange fieldRange(const SignalLayout& layout)
{
    double low = 0;
    double high = 0;
    switch (layout.kind) {
    case SignalLayout::Kind::Unsigned:
        high = belowPowerOfTwo(layout.length);
        break;
    case SignalLayout::Kind::Signed:
        low = -std::ldexp(1.0, layout.length - 1);
        high = belowPowerOfTwo(layout.length - 1);
        break;
    case SignalLayout::Kind::Float32:
        low = -FLT_MAX;
        high = FLT_MAX;
        break;
    case SignalLayout::Kind::Float64:
        low = -DBL_MAX;
        high = DBL_MAX;
        break;
    case SignalLayout::Kind::Unsupported:
        return {};
    }
    // A huge float field times a factor above 1 runs past the doubles: the largest stands in.
    const double first = std::clamp(layout.physical(low), -DBL_MAX, DBL_MAX);
    const double second = std::clamp(layout.physical(high), -DBL_MAX, DBL_MAX);
    return {std::min(first, second), std::max(first, second)};
}

SignalRange signalRange(const QCanSignalDescription& signal, const SignalLayout& layout)
{
    if (signal.minimum() == 0 && signal.maximum() == 0 && layout.usable())
        return fieldRange(layout);
    return {signal.minimum(), signal.maximum()};
}
