/*
 * Helpers that the trace readers and formatters build on: fixed-width hex and decimal writers,
 * strict whole-field number readers that reject empty, overlong or non-digit text, a
 * blank-separated tokenizer, and the CAN FD length-code table behind the bus data lengths.
 */
#include "tracefields.h"

#include <algorithm>

namespace {

// The sixteen CAN FD data lengths, indexed by length code.
constexpr int kFdCodeLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int busDataLength(const CanDisplayFrame& frame)
{
    if (frame.remote)
        return 0;
    if (frame.protocol == FrameProtocol::Can)
        return std::min<int>(frame.length, 8);
    // Example: an FD frame of 33 bytes gets code 14 and so 48 bytes on the bus; lengths above 64
    // stop at code 15, which is 64 bytes.
    return fdCodeLength(fdLengthCode(frame.length));
}

int fdLengthCode(int length)
{
    int code = 0;
    // Stops at the first code whose length is not less than the given length: 13 stops at code 10,
    // which is 16 bytes.
    while (code < 15 && kFdCodeLengths[code] < length)
        ++code;
    return code;
}

int fdCodeLength(int code)
{
    return kFdCodeLengths[std::clamp(code, 0, 15)];
}

bool isFdDataLength(int length)
{
    return std::find(std::begin(kFdCodeLengths), std::end(kFdCodeLengths), length) != std::end(kFdCodeLengths);
}

int64_t wholeMillisecondsUs(int64_t timeUs)
{
    // Negative times round toward minus infinity: -1500 gives -(2499 / 1000) = -2, so -2000, while
    // 1500 gives 1000.
    return (timeUs >= 0 ? timeUs / 1000 : -((999 - timeUs) / 1000)) * 1000;
}

void appendHex(QByteArray& out, uint32_t value, int digits)
{
    char buffer[8];
    int count = 0;
    // Digits are gathered lowest first and written back reversed; the do-while writes "0" for a
    // zero value. Example: 0x1A with 3 digits gives "01A".
    do {
        buffer[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = count; i < digits; ++i)
        out += '0';
    while (count > 0)
        out += buffer[--count];
}

void appendByteHex(QByteArray& out, uint8_t value)
{
    out += "0123456789ABCDEF"[value >> 4];
    out += "0123456789ABCDEF"[value & 0xF];
}

void appendDecimal(QByteArray& out, uint64_t value, int digits)
{
    // Twenty places hold the largest uint64_t.
    char buffer[20];
    int count = 0;
    do {
        buffer[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < digits; ++i)
        out += '0';
    while (count > 0)
        out += buffer[--count];
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<uint32_t> readHex(QByteArrayView field, int maxDigits)
{
    if (field.isEmpty() || field.size() > maxDigits)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : field) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // With maxDigits of at most 8 the value fits in 32 bits; the callers here pass 1, 2 or 8.
        value = value << 4 | uint32_t(digit);
    }
    return value;
}

std::optional<uint64_t> readDecimal(QByteArrayView field, int maxDigits)
{
    if (field.isEmpty() || field.size() > maxDigits)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

std::optional<int64_t> readSecondsUs(QByteArrayView field)
{
    const qsizetype dot = field.indexOf('.');
    if (dot < 0)
        return std::nullopt;
    const std::optional<uint64_t> seconds = readDecimal(field.first(dot), 10);
    const QByteArrayView fraction = field.sliced(dot + 1);
    const std::optional<uint64_t> digits = readDecimal(fraction, 9);
    if (!seconds || !digits)
        return std::nullopt;
    uint64_t us = *digits;
    // Scales the fraction to six places: "12.5" gives 5 × 100000 = 500000 us, so 12500000 in all,
    // and "1.1234567" drops its seventh digit to give 123456.
    for (qsizetype i = fraction.size(); i < 6; ++i)
        us *= 10;
    for (qsizetype i = 6; i < fraction.size(); ++i)
        us /= 10;
    // Ten digits of seconds times a million stay far below 2^63.
    return int64_t(*seconds * 1000000 + us);
}

QList<QByteArrayView> splitFields(QByteArrayView line)
{
    QList<QByteArrayView> fields;
    qsizetype i = 0;
    while (i < line.size()) {
        // A run of blanks counts as one separator, so no field is ever empty.
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            fields.append(line.sliced(start, i - start));
    }
    return fields;
}
