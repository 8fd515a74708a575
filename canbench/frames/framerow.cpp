#include "canbench/frames/framerow.h"

#include "canbench/frames/frametext.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace {

// The words of the frame columns, Chinese in saved traces in every language and translated
// where a table shows them.
constexpr const char* kContext = "FrameRow";
const char* const kHeaders[FrameColumnCount] = {
    QT_TRANSLATE_NOOP("FrameRow", "计数"),     QT_TRANSLATE_NOOP("FrameRow", "时间"),
    QT_TRANSLATE_NOOP("FrameRow", "通道"),     QT_TRANSLATE_NOOP("FrameRow", "接收/发送"),
    QT_TRANSLATE_NOOP("FrameRow", "协议"),     QT_TRANSLATE_NOOP("FrameRow", "帧ID"),
    QT_TRANSLATE_NOOP("FrameRow", "帧格式"),   QT_TRANSLATE_NOOP("FrameRow", "帧类型"),
    QT_TRANSLATE_NOOP("FrameRow", "数据长度"), "Data"};
const char* const kProtocols[] = {"CAN", "CANFD", QT_TRANSLATE_NOOP("FrameRow", "CANFD 加速")};

// The word a worded column holds for frame, or nothing for the other columns.
const char* columnWord(const CanDisplayFrame& frame, int column)
{
    switch (column) {
    case ColumnDirection:
        return frame.direction == FrameDirection::Sent ? QT_TRANSLATE_NOOP("FrameRow", "发送")
                                                       : QT_TRANSLATE_NOOP("FrameRow", "接收");
    case ColumnProtocol:
        return kProtocols[std::min<int>(static_cast<int>(frame.protocol), 2)];
    case ColumnFormat:
        return frame.extended ? QT_TRANSLATE_NOOP("FrameRow", "扩展帧") : QT_TRANSLATE_NOOP("FrameRow", "标准帧");
    case ColumnType:
        return frame.remote ? QT_TRANSLATE_NOOP("FrameRow", "远程帧") : QT_TRANSLATE_NOOP("FrameRow", "数据帧");
    default:
        return nullptr;
    }
}

} // namespace

const QStringList& frameColumnHeaders()
{
    static const QStringList headers = [] {
        QStringList texts;
        for (const char* header : kHeaders)
            texts << QString::fromUtf8(header);
        return texts;
    }();
    return headers;
}

QString frameColumnTitle(int column)
{
    return QCoreApplication::translate(kContext, kHeaders[column]);
}

QString frameRowText(const FrameRecord& record, int column)
{
    const CanDisplayFrame& frame = record.frame;
    if (const char* word = columnWord(frame, column))
        return QString::fromUtf8(word);
    switch (column) {
    case ColumnCount:
        return QString::number(record.count);
    case ColumnTime:
        return frameTimeText(frame.timeUs);
    case ColumnChannel:
        return QString::number(frame.channel + 1);
    case ColumnIdentifier:
        return QStringLiteral("0x") + QString::number(frame.identifier, 16);
    case ColumnLength:
        return QString::number(frame.length);
    case ColumnData:
        return frame.remote ? QString()
                            : bytesToHexText(QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data),
                                                                     std::min<int>(frame.length, sizeof frame.data)),
                                             frame.length);
    default:
        return QString();
    }
}

QString frameRowShownText(const FrameRecord& record, int column)
{
    if (const char* word = columnWord(record.frame, column))
        return QCoreApplication::translate(kContext, word);
    return frameRowText(record, column);
}

QStringList frameRowTexts(const FrameRecord& record)
{
    QStringList texts;
    texts.reserve(FrameColumnCount);
    for (int column = 0; column < FrameColumnCount; ++column)
        texts << frameRowText(record, column);
    return texts;
}

QString frameTimeText(int64_t timeUs)
{
    // Whole milliseconds, rounded down also before 1970.
    const int64_t ms = timeUs >= 0 ? timeUs / 1000 : -((999 - timeUs) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms).time().toString(QStringLiteral("hh:mm:ss.zzz"));
}
