/*
 * Parses one line of the record window's table into a frame. Blank lines and the header row are
 * Other. Every column must match the exact text the window writes, or the line is Malformed. The
 * frame is filled only after all checks pass, with its day taken from the saved time.
 */
#include "canbench/traces/tablelines.h"

#include "canbench/frames/framerow.h"
#include "canbench/frames/frametext.h"

namespace {

// The two texts a column can hold, the first one meaning 0.
std::optional<int> choice(const QString& text, const QString& zero, const QString& one)
{
    if (text == zero)
        return 0;
    if (text == one)
        return 1;
    return std::nullopt;
}

// Maps the protocol column's three texts; any other text, even one differing only in case or
// spacing, gives nothing, and the line is then Malformed.
std::optional<FrameProtocol> protocolOf(const QString& text)
{
    if (text == QStringLiteral("CAN"))
        return FrameProtocol::Can;
    if (text == QStringLiteral("CANFD"))
        return FrameProtocol::CanFd;
    if (text == QStringLiteral("CANFD 加速"))
        return FrameProtocol::CanFdBrs;
    return std::nullopt;
}

} // namespace

TableLineReader::TableLineReader(const QDateTime& savedAt)
    : m_savedAt(savedAt)
{
}

TraceLine TableLineReader::read(QByteArrayView line, CanDisplayFrame& frame)
{
    if (line.trimmed().isEmpty())
        return TraceLine::Other;
    QStringList texts = QString::fromUtf8(line).split(QLatin1Char(','));
    // Each column ends with a comma, so splitting leaves one empty text after the last: "a,b,"
    // gives "a", "b", "". Only that trailing empty text is dropped, so the header row can match
    // once it is gone.
    if (texts.size() == FrameColumnCount + 1 && texts.back().isEmpty())
        texts.removeLast();
    if (texts == frameColumnHeaders())
        return TraceLine::Other;
    if (texts.size() != FrameColumnCount)
        return TraceLine::Malformed;

    const QTime time = QTime::fromString(texts[ColumnTime], QStringLiteral("hh:mm:ss.zzz"));
    const std::optional<int> direction = choice(texts[ColumnDirection], QStringLiteral("接收"), QStringLiteral("发送"));
    const std::optional<int> extended = choice(texts[ColumnFormat], QStringLiteral("标准帧"), QStringLiteral("扩展帧"));
    const std::optional<int> remote = choice(texts[ColumnType], QStringLiteral("数据帧"), QStringLiteral("远程帧"));
    const std::optional<FrameProtocol> protocol = protocolOf(texts[ColumnProtocol]);
    const QString idText = texts[ColumnIdentifier];
    bool idOk = false;
    bool lengthOk = false;
    // An identifier without the 0x prefix leaves idOk false, so the line is Malformed rather than
    // read as 0.
    const uint identifier = idText.startsWith(QStringLiteral("0x")) ? idText.mid(2).toUInt(&idOk, 16) : 0;
    const uint length = texts[ColumnLength].toUInt(&lengthOk);
    const QString& channel = texts[ColumnChannel];
    if (!time.isValid() || !direction || !extended || !remote || !protocol || !idOk || !lengthOk
        || (channel != QStringLiteral("1") && channel != QStringLiteral("2")))
        return TraceLine::Malformed;
    if (identifier > (*extended ? kCanIdMask : 0x7FFu) || length > (*protocol == FrameProtocol::Can ? 8u : 64u))
        return TraceLine::Malformed;
    // Only the exact text that the window writes: hexTextToBytes alone takes any text.
    const QByteArray data = hexTextToBytes(texts[ColumnData]);
    // A remote row carries no data bytes, though its length column keeps the requested length, so
    // its data column must decode to zero bytes.
    if (data.size() != (*remote ? 0 : qsizetype(length)) || bytesToHexText(data, int(data.size())) != texts[ColumnData])
        return TraceLine::Malformed;

    // Example: with the table saved at 00:10, a row at 23:59:59.000 is later in the day than
    // 00:10, so it gets the day before.
    QDateTime at(m_savedAt.date(), time);
    if (time > m_savedAt.time())
        at = at.addDays(-1);
    frame.identifier = identifier;
    frame.extended = uint8_t(*extended);
    frame.remote = uint8_t(*remote);
    // The table numbers channels 1 and 2; the frame counts them from 0.
    frame.channel = channel == QStringLiteral("2") ? 1 : 0;
    frame.direction = *direction ? FrameDirection::Sent : FrameDirection::Received;
    frame.protocol = *protocol;
    frame.length = uint8_t(length);
    std::copy(data.begin(), data.end(), frame.data);
    // Rows hold whole milliseconds, so every time read here is a multiple of 1000 us.
    frame.timeUs = at.toMSecsSinceEpoch() * 1000;
    return TraceLine::Frame;
}
