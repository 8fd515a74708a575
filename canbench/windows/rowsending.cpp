#include "canbench/windows/rowsending.h"

#include "canbench/frames/frametext.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/sending/singlecansending.h"

#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace {

const char* const kStatus = "S_status";
// A shorter period (0, or a text that is no number) would send back to back without end.
constexpr int kMinPeriodMs = 1;

} // namespace

VCI_CAN_OBJ classicFrame(quint32 id, bool extended, const QString& dataText)
{
    VCI_CAN_OBJ frame{};
    frame.ID = id;
    frame.ExternFlag = extended ? 1 : 0;
    const QByteArray bytes = hexTextToBytes(dataText);
    frame.DataLen = uint8_t(std::min<qsizetype>(bytes.size(), 8));
    std::memcpy(frame.Data, bytes.constData(), frame.DataLen);
    return frame;
}

CanFdTransmitData canFdFrame(quint32 id, bool extended, int length, bool bitRateSwitch, const QString& dataText)
{
    CanFdTransmitData frame{};
    frame.canId = makeCanId(id, extended, 0, 0);
    frame.dataLen = uint8_t(std::clamp(length, 0, int(sizeof frame.data)));
    frame.fdFlags = bitRateSwitch ? 1 : 0;
    const QByteArray bytes = hexTextToBytes(dataText);
    std::memcpy(frame.data, bytes.constData(), std::min<qsizetype>(bytes.size(), frame.dataLen));
    return frame;
}

RowSending::RowSending(QPushButton* sendButton, QPushButton* onceButton, QString idleStyle)
    : m_sendButton(sendButton)
    , m_onceButton(onceButton)
    , m_idleStyle(std::move(idleStyle))
{
    m_sendButton->setProperty(kStatus, 0);
}

void RowSending::update(const RowFrameSettings& settings)
{
    if (isPeriodic() && settings.periodMs < kMinPeriodMs) {
        stopPeriodic();
        warnAboutPeriod();
    }
    m_settings = settings;
    m_thread.setFrame(settings.frame);
    m_thread.setFdFrame(settings.fdFrame);
    m_thread.setChannel(settings.channel);
    m_thread.setCountAndPeriod(m_count, settings.periodMs);
}

bool RowSending::isPeriodic() const
{
    return m_sendButton && m_sendButton->property(kStatus).toInt() == 1;
}

void RowSending::toggle(const RowFrameSettings& settings)
{
    if (!m_sendButton || !m_onceButton)
        return;
    if (isPeriodic()) {
        stopPeriodic();
        return;
    }
    if (settings.periodMs < kMinPeriodMs) {
        warnAboutPeriod();
        return;
    }
    if (refusesCanFd(settings))
        return;
    m_sendButton->setStyleSheet(styleButtonActive);
    m_sendButton->setProperty(kStatus, 1);
    m_onceButton->setEnabled(false);
    start(0, settings);
}

void RowSending::stopPeriodic()
{
    m_sendButton->setStyleSheet(m_idleStyle);
    m_sendButton->setProperty(kStatus, 0);
    if (m_onceButton)
        m_onceButton->setEnabled(true);
    m_thread.stop();
}

void RowSending::warnAboutPeriod()
{
    showWarning(
        m_sendButton ? m_sendButton->window() : nullptr, QCoreApplication::translate("RowSending", "警告"),
        QCoreApplication::translate("RowSending", "发送周期无效，无法周期发送。\n周期须为不小于1的整数（ms）。"));
}

bool RowSending::refusesCanFd(const RowFrameSettings& settings) const
{
    const SingleCanSending* queue = SingleCanSending::instance();
    if (!settings.fdFrame || !queue->isSending() || queue->deviceType() == CanDeviceType::CanFd)
        return false;
    showWarning(m_sendButton ? m_sendButton->window() : nullptr, QCoreApplication::translate("RowSending", "警告"),
                QCoreApplication::translate("RowSending",
                                            "CAN FD消息无法发送。\n当前设备类型不支持CAN FD，请使用CAN FD设备。"));
    return true;
}

void RowSending::sendOnce(const RowFrameSettings& settings)
{
    if (!refusesCanFd(settings))
        start(1, settings);
}

void RowSending::start(int count, const RowFrameSettings& settings)
{
    m_count = count;
    update(settings);
    m_thread.start();
}
