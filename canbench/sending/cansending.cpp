#include "canbench/sending/cansending.h"

CanSending::CanSending(QObject* parent) : PeriodicSender(parent) {}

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
    std::lock_guard guard(m_settingsLock);
    m_target.type = type;
    m_target.deviceIndex = deviceIndex;
}

void CanSending::setVexCanFD(VexCanFD* device)
{
    std::lock_guard guard(m_settingsLock);
    m_target.vexCanFD = device;
}

bool CanSending::sendOnce(const VCI_CAN_OBJ& frame, int channel)
{
    CanTarget target;
    bool fd;
    CanFdTransmitData fdRecord;
    CanTransmitData classicRecord;
    {
        std::lock_guard guard(m_settingsLock);
        target = m_target;
        fd = m_fdFlag != 0;
        fdRecord = m_fdRecord;
        classicRecord = m_classicRecord;
    }
    return transmitFrame(target, channel, frame, fd ? &fdRecord : nullptr, fd ? nullptr : &classicRecord);
}
