#include "canbench/frames/framerow.h"

#include "canbench/frames/frametext.h"

#include <QDateTime>

#include <algorithm>

const QStringList& frameColumnHeaders()
{
    static const QStringList headers{QStringLiteral("计数"),      QStringLiteral("时间"),   QStringLiteral("通道"),
                                     QStringLiteral("接收/发送"), QStringLiteral("协议"),   QStringLiteral("帧ID"),
                                     QStringLiteral("帧格式"),    QStringLiteral("帧类型"), QStringLiteral("数据长度"),
                                     QStringLiteral("Data")};
    return headers;
}

QString frameRowText(const FrameRecord& record, int column)
{
    static const QString protocols[] = {QStringLiteral("CAN"), QStringLiteral("CANFD"), QStringLiteral("CANFD 加速")};
    const CanDisplayFrame& frame = record.frame;
    switch (column) {
    case ColumnCount:
        return QString::number(record.count);
    case ColumnTime:
        return frameTimeText(frame.timeUs);
    case ColumnChannel:
        return QString::number(frame.channel + 1);
    case ColumnDirection:
        return frame.direction == FrameDirection::Sent ? QStringLiteral("发送") : QStringLiteral("接收");
    case ColumnProtocol:
        return protocols[std::min<int>(static_cast<int>(frame.protocol), 2)];
    case ColumnIdentifier:
        return QStringLiteral("0x") + QString::number(frame.identifier, 16);
    case ColumnFormat:
        return frame.extended ? QStringLiteral("扩展帧") : QStringLiteral("标准帧");
    case ColumnType:
        return frame.remote ? QStringLiteral("远程帧") : QStringLiteral("数据帧");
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
