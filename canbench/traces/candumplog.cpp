/*
 * Writes and reads candump log lines. The formatter writes one line per frame: the time in seconds
 * with a microsecond fraction, can0 or can1, the identifier in 3 or 8 hex digits, then data, a
 * remote marker or an FD flags digit, then T or R. The reader checks the time, interface and
 * identifier, then branches on what follows the '#': another '#' means CAN FD with a flags digit,
 * R means remote with an optional length, and anything else is classic data of at most 8 bytes.
 */
#include "canbench/traces/candumplog.h"

#include "tracefields.h"

namespace {

constexpr int kFdBitRateSwitch = 1;

// The channel of an interface name: its last character when that is the whole number 0 or
// 1 (can10 is neither).
int interfaceChannel(QByteArrayView name)
{
    if (name.size() < 1)
        return -1;
    const char last = name.back();
    // A digit before the last one makes a longer number: can10 gives -1, while vcan1 gives 1.
    const bool longer = name.size() > 1 && name[name.size() - 2] >= '0' && name[name.size() - 2] <= '9';
    if (longer || (last != '0' && last != '1'))
        return -1;
    return last - '0';
}

// Hex byte pairs, optionally separated by dots as can-utils allows.
bool readDataBytes(QByteArrayView text, CanDisplayFrame& frame, int maxLength)
{
    int length = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == '.') {
            ++i;
            continue;
        }
        // An odd digit left at the end, or more bytes than maxLength, fails the whole line;
        // "DE.AD" reads as two bytes.
        if (i + 1 >= text.size() || length >= maxLength)
            return false;
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        frame.data[length++] = uint8_t(high << 4 | low);
        i += 2;
    }
    // The length is set only once every pair has been read.
    frame.length = uint8_t(length);
    return true;
}

} // namespace

QByteArray CandumpLogFormatter::begin(int64_t)
{
    return {};
}

void CandumpLogFormatter::append(const CanDisplayFrame& frame, QByteArray& out)
{
    // The log has no times before 1970.
    const int64_t timeUs = frame.timeUs > 0 ? frame.timeUs : 0;
    out += '(';
    // Whole seconds, then the remaining microseconds as the fraction: 1700000000123456 µs becomes
    // 1700000000.123456.
    appendDecimal(out, uint64_t(timeUs / 1000000), 10);
    out += '.';
    appendDecimal(out, uint64_t(timeUs % 1000000), 6);
    out += ") can";
    // Any nonzero channel is written as can1.
    out += frame.channel ? '1' : '0';
    out += ' ';
    // The mask strips flag bits from the identifier; extended identifiers get 8 digits, standard
    // ones 3.
    appendHex(out, frame.identifier & kCanIdMask, frame.extended ? 8 : 3);
    out += '#';
    if (frame.remote) {
        // CAN FD has no remote frames: a remote frame is always a classic one.
        out += 'R';
        if (frame.length > 0)
            out += char('0' + std::min<int>(frame.length, 8));
    } else {
        if (frame.protocol != FrameProtocol::Can) {
            out += '#';
            out += frame.protocol == FrameProtocol::CanFdBrs ? char('0' + kFdBitRateSwitch) : '0';
        }
        // Bytes past frame.length are written as zeros.
        const int length = busDataLength(frame);
        for (int i = 0; i < length; ++i)
            appendByteHex(out, i < frame.length ? frame.data[i] : 0);
    }
    out += frame.direction == FrameDirection::Sent ? " T\n" : " R\n";
}

QByteArray CandumpLogFormatter::end()
{
    return {};
}

TraceLine CandumpLineReader::read(QByteArrayView line, CanDisplayFrame& frame)
{
    const QList<QByteArrayView> fields = splitFields(line);
    if (fields.isEmpty())
        return TraceLine::Other;
    // Blank lines are not errors; otherwise the time must be bracketed with something inside.
    if (fields.size() < 3 || fields[0].size() < 3 || fields[0].front() != '(' || fields[0].back() != ')')
        return TraceLine::Malformed;
    const std::optional<int64_t> timeUs = readSecondsUs(fields[0].sliced(1, fields[0].size() - 2));
    const int channel = interfaceChannel(fields[1]);
    const QByteArrayView text = fields[2];
    const qsizetype hash = text.indexOf('#');
    if (!timeUs || hash < 0)
        return TraceLine::Malformed;
    const QByteArrayView idText = text.first(hash);
    if (idText.size() != 3 && idText.size() != 8)
        return TraceLine::Malformed;
    const std::optional<uint32_t> id = readHex(idText, 8);
    if (!id)
        return TraceLine::Malformed;
    // Error frames are passed over before the range check, which would otherwise call them
    // malformed.
    if (idText.size() == 8 && (*id & kCanIdErrorFlag))
        return TraceLine::Other;
    // Standard identifiers go up to 0x7FF; an interface other than a 0 or 1 channel makes the line
    // malformed.
    if (channel < 0 || *id > (idText.size() == 3 ? 0x7FFu : kCanIdMask))
        return TraceLine::Malformed;

    frame.identifier = *id;
    frame.extended = idText.size() == 8;
    frame.channel = uint8_t(channel);
    frame.timeUs = *timeUs;
    frame.direction =
        fields.size() > 3 && (fields[3] == "T" || fields[3] == "t") ? FrameDirection::Sent : FrameDirection::Received;
    frame.protocol = FrameProtocol::Can;
    QByteArrayView rest = text.sliced(hash + 1);
    if (rest.startsWith('#')) {
        if (rest.size() < 2)
            return TraceLine::Malformed;
        const int flags = hexDigitValue(rest[1]);
        if (flags < 0)
            return TraceLine::Malformed;
        frame.protocol = (flags & kFdBitRateSwitch) ? FrameProtocol::CanFdBrs : FrameProtocol::CanFd;
        // The data must also come to a length that CAN FD can carry.
        return readDataBytes(rest.sliced(2), frame, 64) && isFdDataLength(frame.length) ? TraceLine::Frame
                                                                                        : TraceLine::Malformed;
    }
    if (rest.startsWith('R') || rest.startsWith('r')) {
        frame.remote = 1;
        // A bare "R" means length 0; "R4" means 4, and more than 8 is malformed.
        const std::optional<uint64_t> length = rest.size() == 1 ? 0 : readDecimal(rest.sliced(1), 1);
        if (!length || *length > 8)
            return TraceLine::Malformed;
        frame.length = uint8_t(*length);
        return TraceLine::Frame;
    }
    return readDataBytes(rest, frame, 8) ? TraceLine::Frame : TraceLine::Malformed;
}
