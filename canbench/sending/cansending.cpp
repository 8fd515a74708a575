#include "canbench/sending/cansending.h"

#include "canbench/frames/frametime.h"

CanSending::CanSending(QObject* parent)
    : PeriodicSender(parent)
{
}

CanSending::~CanSending()
{
    stopAndWait();
}

void CanSending::setFdRecord(const CanFdTransmitData& record)
{
    std::lock_guard guard(m_settingsLock);
    m_fdRecord = record;
}

void CanSending::setClassicRecord(const CanTransmitData& record)
{
    std::lock_guard guard(m_settingsLock);
    m_classicRecord = record;
}

void CanSending::setFdFlag(int fdFlag)
{
    std::lock_guard guard(m_settingsLock);
    m_fdFlag = fdFlag;
}

void CanSending::setDevice(CanDeviceType type, int deviceIndex)
{
    m_target.setDevice(type, deviceIndex);
}

void CanSending::setVexCanFD(VexCanFD* device)
{
    m_target.setVexCanFD(device);
}

void CanSending::setSentFrames(SentFrames* sentFrames)
{
    std::lock_guard guard(m_settingsLock);
    m_sentFrames = sentFrames;
}

// The CAN FD family shows the record it sent; the others the frame.
bool CanSending::sendOnce(const VCI_CAN_OBJ& frame, int channel)
{
    const CanTarget target = m_target.get();
    bool fd;
    CanFdTransmitData fdRecord;
    CanTransmitData classicRecord;
    SentFrames* sentFrames;
    {
        std::lock_guard guard(m_settingsLock);
        fd = m_fdFlag != 0;
        fdRecord = m_fdRecord;
        classicRecord = m_classicRecord;
        sentFrames = m_sentFrames;
    }
    const int64_t handedAtUs = frameClockNowUs();
    if (!transmitFrame(target, channel, frame, fd ? &fdRecord : nullptr, fd ? nullptr : &classicRecord))
        return false;
    if (!sentFrames)
        return true;
    if (target.type != CanDeviceType::CanFd)
        sentFrames->addSent(frame, channel, handedAtUs);
    else if (fd)
        sentFrames->addSent(fdRecord, channel, handedAtUs);
    else
        sentFrames->addSent(classicRecord, channel, handedAtUs);
    return true;
}
