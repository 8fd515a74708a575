#include "canbench/sending/cansending.h"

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

bool CanSending::sendOnce(const VCI_CAN_OBJ& frame, int channel)
{
    const CanTarget target = m_target.get();
    bool fd;
    CanFdTransmitData fdRecord;
    CanTransmitData classicRecord;
    {
        std::lock_guard guard(m_settingsLock);
        fd = m_fdFlag != 0;
        fdRecord = m_fdRecord;
        classicRecord = m_classicRecord;
    }
    return transmitFrame(target, channel, frame, fd ? &fdRecord : nullptr, fd ? nullptr : &classicRecord);
}
