#include "canbench/frames/framerow.h"

#include "canbench/frames/frametext.h"

#include <QTime>

const QStringList& frameColumnHeaders()
{
    static const QStringList headers{
        QStringLiteral("计数"),   QStringLiteral("时间"),   QStringLiteral("通道"),     QStringLiteral("接收/发送"),
        QStringLiteral("协议"),   QStringLiteral("帧ID"),   QStringLiteral("帧格式"),   QStringLiteral("帧类型"),
        QStringLiteral("数据长度"), QStringLiteral("Data")};
    return headers;
}

QStringList frameRowTexts(const CanDisplayFrame& frame, int count)
{
    static const QString protocols[] = {QStringLiteral("CAN"), QStringLiteral("CANFD"), QStringLiteral("CANFD 加速")};
    const int protocol = std::min<int>(static_cast<int>(frame.protocol), 2);
    const QString data = frame.remote
        ? QString()
        : bytesToHexText(QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data), frame.length), frame.length);
    return {QString::number(count),
            QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")),
            QString::number(frame.channel + 1),
            frame.direction == FrameDirection::Sent ? QStringLiteral("发送") : QStringLiteral("接收"),
            protocols[protocol],
            QStringLiteral("0x") + QString::number(frame.identifier, 16),
            frame.extended ? QStringLiteral("扩展帧") : QStringLiteral("标准帧"),
            frame.remote ? QStringLiteral("远程帧") : QStringLiteral("数据帧"),
            QString::number(frame.length),
            data};
}
