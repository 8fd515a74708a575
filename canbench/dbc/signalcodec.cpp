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
    return layout.motorola ? qFromBigEndian<quint64>(bytes) : qFromLittleEndian<quint64>(bytes);
}

} // namespace

SignalLayout signalLayout(const QCanSignalDescription& signal)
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
    if (layout.motorola) {
        // In the big-endian word, byte b occupies bits (7 - b) * 8 .. + 7; the field's
        // most significant bit is the start bit and the rest run toward bit 0.
        const int top = (7 - start / 8) * 8 + start % 8;
        if (start >= 64 || top - length + 1 < 0)
            return layout;
        layout.shift = static_cast<quint8>(top - length + 1);
    } else {
        if (start + length > 64)
            return layout;
        layout.shift = static_cast<quint8>(start);
    }
    layout.kind = kindOf(signal.dataFormat(), length);
    return layout;
}

bool packRawValue(const SignalLayout& layout, double raw, uchar* bytes)
{
    if (!layout.usable())
        return false;
    const quint64 mask = layout.mask << layout.shift;
    quint64 word = loadWord(layout, bytes);
    word = (word & ~mask) | (fieldOf(layout, raw) << layout.shift);
    if (layout.motorola)
        qToBigEndian(word, bytes);
    else
        qToLittleEndian(word, bytes);
    return true;
}

bool unpackRawValue(const SignalLayout& layout, const uchar* bytes, double* raw)
{
    if (!layout.usable())
        return false;
    const quint64 field = (loadWord(layout, bytes) >> layout.shift) & layout.mask;
    *raw = rawOf(layout, field);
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
