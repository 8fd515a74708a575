#include "canbench/panel/manualsend.h"

#include "canbench/frames/frametext.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

QByteArray paddedData(const QString& text, int length)
{
    QByteArray bytes = hexTextToBytes(text);
    if (bytes.size() < length)
        bytes.append(QByteArray(length - bytes.size(), '\0'));
    return bytes;
}

template <size_t N>
uint8_t copyData(uint8_t (&target)[N], const QByteArray& bytes, int length)
{
    const int count = std::clamp<int>(length, 0, int(N));
    std::memcpy(target, bytes.constData(), std::min<qsizetype>(count, bytes.size()));
    return uint8_t(count);
}

} // namespace

quint32 readSendIdentifier(const QString& text)
{
    return text.toUInt(nullptr, 16);
}

int readSendNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    const QString trimmed = text.trimmed();
    const qsizetype first = trimmed.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (trimmed.size() <= first)
        return 0;
    for (qsizetype i = first; i < trimmed.size(); ++i) {
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9'))
            return 0;
    }
    return std::numeric_limits<int>::max();
}

QString identifierRangeWarning(quint32 identifier, bool standard)
{
    if (!standard && identifier > 0x1FFFFFFF)
        return QCoreApplication::translate("ManualSend", "发送失败，扩展帧ID范围为0~0x1FFFFFFF！");
    if (standard && identifier > 0x7FF)
        return QCoreApplication::translate("ManualSend", "发送失败，标准帧ID范围为0~0x7FF！");
    return {};
}

VCI_CAN_OBJ buildClassicSendFrame(const ManualSendInput& input)
{
    VCI_CAN_OBJ frame{};
    frame.ID = readSendIdentifier(input.identifierText);
    frame.ExternFlag = input.standard ? 0 : 1;
    const QByteArray bytes = hexTextToBytes(input.dataText);
    frame.DataLen = uint8_t(std::min<qsizetype>(bytes.size(), 8));
    if (input.dataFrame)
        std::memcpy(frame.Data, bytes.constData(), frame.DataLen);
    else
        frame.RemoteFlag = 1;
    return frame;
}

CanFdTransmitData buildFdSendFrame(const ManualSendInput& input, int length, bool bitRateSwitch)
{
    CanFdTransmitData frame{};
    frame.canId = makeCanId(readSendIdentifier(input.identifierText), !input.standard, !input.dataFrame, 0);
    frame.dataLen = copyData(frame.data, paddedData(input.dataText, length), length);
    frame.fdFlags = bitRateSwitch ? 1 : 0;
    return frame;
}

CanTransmitData buildFdFamilyClassicFrame(const ManualSendInput& input, int length)
{
    CanTransmitData frame{};
    frame.canId = makeCanId(readSendIdentifier(input.identifierText), !input.standard, !input.dataFrame, 0);
    frame.dataLen = copyData(frame.data, paddedData(input.dataText, length), length);
    return frame;
}
