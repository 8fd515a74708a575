/*
 * Writes and reads Vector ASC text. AscFormatter writes a header whose date is the first frame's
 * time rounded down to the millisecond, then each frame as seconds since that start, then the
 * closing line. AscLineReader is fed the lines in file order. Header lines set its start time, its
 * number base and absolute or relative timing, which it keeps between calls. Each frame line goes
 * to the classic or the CAN FD parser by its second field, and only then is the time added.
 */
#include "canbench/traces/vectorasc.h"

#include "tracefields.h"

#include <algorithm>

namespace {

// Indexed by QDate::dayOfWeek() minus one, Monday first.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// CANoe in German writes these where the English names differ in ASCII.
const char* const kGermanMonths[] = {"", "", "", "", "Mai", "", "", "", "", "Okt", "", "Dez"};

// Right-aligned text gets its blanks before it and left-aligned text after it; text longer than
// width is kept whole.
void appendPadded(QByteArray& out, QByteArrayView text, qsizetype width, bool right)
{
    if (right)
        out += QByteArray(std::max<qsizetype>(0, width - text.size()), ' ');
    out += text;
    if (!right)
        out += QByteArray(std::max<qsizetype>(0, width - text.size()), ' ');
}

void appendSeconds(QByteArray& out, int64_t us)
{
    QByteArray text;
    // Callers pass no negative time. Example: 877 us gives "0.000877", padded to "   0.000877".
    appendDecimal(text, uint64_t(us / 1000000));
    text += '.';
    appendDecimal(text, uint64_t(us % 1000000), 6);
    appendPadded(out, text, 11, true);
}

QByteArray identifierText(const CanDisplayFrame& frame)
{
    QByteArray text;
    // Example: the extended identifier 0x1ABCDEF gives "1ABCDEFx", and the standard 0x123 gives
    // "123".
    appendHex(text, frame.identifier & kCanIdMask, 1);
    if (frame.extended)
        text += 'x';
    return text;
}

int monthNumber(QByteArrayView name)
{
    for (int i = 0; i < 12; ++i) {
        // English names match in any case, the German ones only exactly; 0 means no month.
        if (name.compare(kMonths[i], Qt::CaseInsensitive) == 0 || name == QByteArrayView(kGermanMonths[i]))
            return i + 1;
    }
    return 0;
}

bool isAlpha(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

bool startsWithWord(QByteArrayView line, QByteArrayView word)
{
    // The word must end at a blank or at the line's end, so "dates" is not "date".
    return line.size() >= word.size() && line.first(word.size()).compare(word, Qt::CaseInsensitive) == 0
        && (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

} // namespace

QByteArray ascDateText(int64_t timeUs)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(wholeMillisecondsUs(timeUs) / 1000);
    const QDate date = time.date();
    const QTime clock = time.time();
    QByteArray text = kWeekdays[date.dayOfWeek() - 1];
    text += ' ';
    text += kMonths[date.month() - 1];
    text += ' ';
    appendDecimal(text, uint64_t(date.day()), 2);
    text += ' ';
    // Twelve-hour clock: hour 0 is written 12 am, 12 is 12 pm and 15 is 03 pm.
    appendDecimal(text, uint64_t(clock.hour() % 12 == 0 ? 12 : clock.hour() % 12), 2);
    text += ':';
    appendDecimal(text, uint64_t(clock.minute()), 2);
    text += ':';
    appendDecimal(text, uint64_t(clock.second()), 2);
    text += '.';
    appendDecimal(text, uint64_t(clock.msec()), 3);
    text += clock.hour() < 12 ? " am " : " pm ";
    appendDecimal(text, uint64_t(date.year()), 4);
    return text;
}

std::optional<int64_t> readAscDate(QByteArrayView text)
{
    // The fields are [weekday] month day clock [am|pm] year; a first field of letters that names
    // no month is taken as the weekday and dropped.
    QList<QByteArrayView> fields = splitFields(text);
    if (!fields.isEmpty() && isAlpha(fields[0]) && monthNumber(fields[0]) == 0)
        fields.removeFirst(); // the weekday
    if (fields.size() != 4 && fields.size() != 5)
        return std::nullopt;
    const int month = monthNumber(fields[0]);
    const std::optional<uint64_t> day = readDecimal(fields[1], 2);
    const std::optional<uint64_t> year = readDecimal(fields.back(), 4);
    QByteArrayView clock = fields[2];
    int msec = 0;
    if (const qsizetype dot = clock.indexOf('.'); dot >= 0) {
        // Up to three digits after the dot, taken as milliseconds.
        const std::optional<uint64_t> ms = readDecimal(clock.sliced(dot + 1), 3);
        if (!ms)
            return std::nullopt;
        msec = int(*ms);
        clock = clock.first(dot);
    }
    const qsizetype first = clock.indexOf(':');
    const qsizetype second = first < 0 ? -1 : clock.indexOf(':', first + 1);
    // The clock needs two colons; a month of 0 means the name was not a month.
    if (month == 0 || !day || !year || second < 0)
        return std::nullopt;
    const std::optional<uint64_t> hms[3] = {readDecimal(clock.first(first), 2),
                                            readDecimal(clock.sliced(first + 1, second - first - 1), 2),
                                            readDecimal(clock.sliced(second + 1), 2)};
    if (!hms[0] || !hms[1] || !hms[2])
        return std::nullopt;
    int hour = int(*hms[0]);
    if (fields.size() == 5) {
        const bool pm = fields[3].compare("pm", Qt::CaseInsensitive) == 0;
        if ((!pm && fields[3].compare("am", Qt::CaseInsensitive) != 0) || hour < 1 || hour > 12)
            return std::nullopt;
        // 12 am becomes 0, 12 pm stays 12 and 1 pm becomes 13.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    const QDate date(int(*year), month, int(*day));
    const QTime time(hour, int(*hms[1]), int(*hms[2]), msec);
    // QDate and QTime reject impossible values such as 30 Feb or minute 60, even when their digits
    // read fine.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time).toMSecsSinceEpoch() * 1000;
}

QByteArray AscFormatter::begin(int64_t firstFrameUs)
{
    // The header holds only milliseconds, so the start is rounded down; the first frame's offset
    // is then 0 to 999 us.
    m_startUs = wholeMillisecondsUs(firstFrameUs);
    const QByteArray date = ascDateText(m_startUs);
    // The same date heads the file and the trigger block, so a reader takes the same start from
    // either.
    QByteArray out = "date " + date + "\nbase hex  timestamps absolute\ninternal events logged\n";
    out += "Begin Triggerblock " + date + "\n";
    appendSeconds(out, 0);
    out += " Start of measurement\n";
    return out;
}

void AscFormatter::append(const CanDisplayFrame& frame, QByteArray& out)
{
    appendSeconds(out, std::max<int64_t>(0, frame.timeUs - m_startUs));
    const char channel = frame.channel ? '2' : '1';
    const QByteArrayView direction = frame.direction == FrameDirection::Sent ? "Tx" : "Rx";
    const int length = busDataLength(frame);
    if (frame.remote || frame.protocol == FrameProtocol::Can) {
        // CAN FD has no remote frames: a remote frame is always a classic one.
        out += ' ';
        out += channel;
        out += "  ";
        appendPadded(out, identifierText(frame), 15, false);
        out += ' ';
        out += direction;
        out += frame.remote ? "   r " : "   d ";
        // A remote frame gives its requested length, capped at 8; a data frame gives its bus
        // length. Either one is a single digit.
        out += char('0' + (frame.remote ? std::min<int>(frame.length, 8) : length));
    } else {
        const bool brs = frame.protocol == FrameProtocol::CanFdBrs;
        out += " CANFD   ";
        out += channel;
        out += ' ';
        out += direction;
        out += "   ";
        // The identifier is right-aligned to 8 places, then blanks fill the place that a database
        // name could take, then come the bit rate switch, esi 0, the length code in hex and the
        // length.
        appendPadded(out, identifierText(frame), 8, true);
        out += QByteArray(35, ' ');
        out += brs ? "1 0 " : "0 0 ";
        appendHex(out, uint32_t(fdLengthCode(length)), 1);
        out += ' ';
        appendPadded(out, QByteArray::number(length), 2, true);
    }
    // Bytes past frame.length, the padding up to the bus length, are written as 00: a 10-byte
    // frame gets 12 bytes, the last two 00.
    for (int i = 0; i < length; ++i) {
        out += ' ';
        appendByteHex(out, i < frame.length ? frame.data[i] : 0);
    }
    if (!frame.remote && frame.protocol != FrameProtocol::Can) {
        // Message duration, bit count, flags (1000 CAN FD, 2000 bit rate switch), CRC and
        // the bit timings: unknown ones are 0.
        out += frame.protocol == FrameProtocol::CanFdBrs ? "        0    0     3000        0"
                                                         : "        0    0     1000        0";
        out += "        0        0        0        0";
    }
    out += '\n';
}

QByteArray AscFormatter::end()
{
    return "End TriggerBlock\n";
}

// The last time starts at the fallback too, so in relative mode the first frame counts from it.
AscLineReader::AscLineReader(int64_t fallbackStartUs)
    : m_startUs(fallbackStartUs)
    , m_lastUs(fallbackStartUs)
{
}

TraceLine AscLineReader::read(QByteArrayView line, CanDisplayFrame& frame)
{
    line = line.trimmed();
    const QList<QByteArrayView> fields = splitFields(line);
    if (fields.isEmpty())
        return TraceLine::Other;
    const std::optional<int64_t> seconds = readSecondsUs(fields[0]);
    // A line whose first field is not a time is header or comment text.
    if (!seconds)
        return readHeader(line);
    if (fields.size() < 4)
        return TraceLine::Other; // an event such as "Start of measurement"
    // A line of "<time> CANFD ..." goes to the FD parser, and every other timed line to the
    // classic one, which returns Other for events it does not know.
    const TraceLine kind =
        fields[1].compare("CANFD", Qt::CaseInsensitive) == 0 ? readFd(fields, frame) : readClassic(fields, frame);
    if (kind != TraceLine::Frame)
        return kind;
    // Absolute times are added to the start, relative ones to the last frame's time. Example: for
    // start S and lines at 0.5 and 0.25, relative mode gives S+0.5 s and S+0.75 s, and absolute
    // mode gives S+0.25 s for the second.
    frame.timeUs = (m_relativeSteps ? m_lastUs : m_startUs) + *seconds;
    if (frame.timeUs > kLatestTraceTimeUs)
        return TraceLine::Malformed;
    // Only frames move the last time; events and malformed lines leave it unchanged.
    m_lastUs = frame.timeUs;
    return kind;
}

TraceLine AscLineReader::readHeader(QByteArrayView line)
{
    if (startsWithWord(line, "date")) {
        // An unreadable date leaves the start as it was, and the line still counts as Other.
        if (const std::optional<int64_t> start = readAscDate(line.sliced(4)))
            m_startUs = m_lastUs = *start;
        return TraceLine::Other;
    }
    if (startsWithWord(line, "begin")) {
        const QList<QByteArrayView> fields = splitFields(line);
        // Only "Begin Triggerblock" is accepted; its date text is taken from just after that
        // field, found by the field's position within line.
        if (fields.size() < 2 || fields[1].compare("triggerblock", Qt::CaseInsensitive) != 0)
            return TraceLine::Malformed;
        // The trigger block's own start, when it gives one, counts over the file's.
        if (const std::optional<int64_t> start =
                readAscDate(line.sliced(fields[1].data() + fields[1].size() - line.data())))
            m_startUs = m_lastUs = *start;
        return TraceLine::Other;
    }
    if (startsWithWord(line, "base")) {
        const QList<QByteArrayView> fields = splitFields(line);
        if (fields.size() < 2)
            return TraceLine::Malformed;
        // Any base other than "dec" reads numbers as hex.
        m_hex = fields[1].compare("dec", Qt::CaseInsensitive) != 0;
        // In "base hex  timestamps relative" the fourth field chooses relative times; any other
        // word there, or none, means absolute times.
        m_relativeSteps = fields.size() >= 4 && fields[3].compare("relative", Qt::CaseInsensitive) == 0;
        return TraceLine::Other;
    }
    // Comment lines and the "end", "internal" and "no" lines (as in "no internal events logged")
    // carry nothing; any other untimed text is Malformed.
    if (line.startsWith("//") || startsWithWord(line, "end") || startsWithWord(line, "internal")
        || startsWithWord(line, "no"))
        return TraceLine::Other;
    return TraceLine::Malformed;
}

TraceLine AscLineReader::readClassic(const QList<QByteArrayView>& fields, CanDisplayFrame& frame)
{
    // "<time> <channel> <id> Rx|Tx d|r <length> <data>...": anything else with a time is an
    // event of another kind (error frames, statistics).
    const bool rx = fields[3].compare("Rx", Qt::CaseInsensitive) == 0;
    if (!rx && fields[3].compare("Tx", Qt::CaseInsensitive) != 0)
        return TraceLine::Other;
    // The channel is decimal even in a hex file, and it may only be 1 or 2.
    const std::optional<uint64_t> channel = readDecimal(fields[1], 3);
    if (!channel || *channel < 1 || *channel > 2 || fields.size() < 5 || !readIdentifier(fields[2], frame))
        return TraceLine::Malformed;
    frame.channel = uint8_t(*channel - 1);
    frame.direction = rx ? FrameDirection::Received : FrameDirection::Sent;
    frame.protocol = FrameProtocol::Can;
    const QByteArrayView type = fields[4];
    // The length code is one hex digit, or up to two decimal digits in a decimal file.
    const std::optional<uint32_t> code = fields.size() > 5 ? readNumber(fields[5], 1) : std::optional<uint32_t>();
    if (type.compare("r", Qt::CaseInsensitive) == 0) {
        frame.remote = 1;
        // Older files give no length, and any field after "r" may be the first of the extras.
        frame.length = uint8_t(std::min<uint32_t>(code.value_or(0), 8));
        return TraceLine::Frame;
    }
    // Codes 9 to 15 are taken on a classic frame but give 8 data bytes: "d F" reads eight bytes.
    if (type.compare("d", Qt::CaseInsensitive) != 0 || !code || *code > 15)
        return TraceLine::Malformed;
    frame.length = uint8_t(std::min<uint32_t>(*code, 8));
    return readBytes(fields, 6, frame.length, frame) ? TraceLine::Frame : TraceLine::Malformed;
}

TraceLine AscLineReader::readFd(const QList<QByteArrayView>& fields, CanDisplayFrame& frame)
{
    // "<time> CANFD <channel> Rx|Tx <id> [name] <brs> <esi> <code> <length> <data>..."
    if (fields.size() < 5)
        return TraceLine::Other;
    const bool rx = fields[3].compare("Rx", Qt::CaseInsensitive) == 0;
    if ((!rx && fields[3].compare("Tx", Qt::CaseInsensitive) != 0) || fields[4] == "ErrorFrame")
        return TraceLine::Other; // an error frame or another event
    const std::optional<uint64_t> channel = readDecimal(fields[2], 3);
    if (!channel || *channel < 1 || *channel > 2 || !readIdentifier(fields[4], frame))
        return TraceLine::Malformed;
    qsizetype at = 5;
    // Field 5 holds the bit rate switch, "0" or "1"; anything else there is a name, and every
    // field after it shifts by one.
    if (at < fields.size() && fields[at] != "0" && fields[at] != "1")
        ++at; // the message's name from a database
    // Four fields must follow: the bit rate switch, esi, the length code and the length.
    if (at + 4 > fields.size() || (fields[at] != "0" && fields[at] != "1"))
        return TraceLine::Malformed;
    const bool brs = fields[at] == "1";
    const std::optional<uint64_t> length = readDecimal(fields[at + 3], 2);
    // The length code must be one hex digit, but the frame's length comes from the decimal length
    // field, which must be one of the sixteen FD lengths: 12 passes and 10 does not.
    if (!readHex(fields[at + 2], 1) || !length || !isFdDataLength(int(*length)))
        return TraceLine::Malformed;
    frame.channel = uint8_t(*channel - 1);
    frame.direction = rx ? FrameDirection::Received : FrameDirection::Sent;
    frame.protocol = brs ? FrameProtocol::CanFdBrs : FrameProtocol::CanFd;
    frame.length = uint8_t(*length);
    return readBytes(fields, at + 4, frame.length, frame) ? TraceLine::Frame : TraceLine::Malformed;
}

bool AscLineReader::readBytes(const QList<QByteArrayView>& fields, qsizetype first, int count,
                              CanDisplayFrame& frame) const
{
    // Fields after the data bytes, such as the FD timing extras, are left unread.
    if (first + count > fields.size())
        return false;
    for (int i = 0; i < count; ++i) {
        const std::optional<uint32_t> byte = readNumber(fields[first + i], 2);
        // In a decimal file readNumber allows three digits, so a value such as 256 reaches this
        // check and is rejected here.
        if (!byte || *byte > 0xFF)
            return false;
        frame.data[i] = uint8_t(*byte);
    }
    return true;
}

std::optional<uint32_t> AscLineReader::readNumber(QByteArrayView field, int maxHexDigits) const
{
    if (m_hex)
        return readHex(field, maxHexDigits);
    // Decimal numbers need one digit more for the same range, and up to 9 for identifiers.
    const std::optional<uint64_t> value = readDecimal(field, maxHexDigits == 8 ? 9 : maxHexDigits + 1);
    if (!value || *value > 0xFFFFFFFFu)
        return std::nullopt;
    return uint32_t(*value);
}

bool AscLineReader::readIdentifier(QByteArrayView field, CanDisplayFrame& frame) const
{
    // Example: "123x" reads 0x123 as extended and "123" as standard; a lone "x" leaves an empty
    // field, which readNumber refuses.
    const bool extended = field.endsWith('x') || field.endsWith('X');
    const std::optional<uint32_t> id = readNumber(extended ? field.chopped(1) : field, 8);
    // Standard identifiers stop at 0x7FF, extended ones at kCanIdMask.
    if (!id || *id > (extended ? kCanIdMask : 0x7FFu))
        return false;
    frame.identifier = *id;
    frame.extended = extended;
    return true;
}
