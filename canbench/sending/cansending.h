#pragma once
// Sends one prepared frame directly through the open adapter, count times, every period
// ms: the manual sender of the CAN panel.

#include "canbench/device/cantransmit.h"
#include "canbench/sending/periodicsender.h"
#include "canbench/sending/sentframes.h"

class CanSending : public PeriodicSender {
    Q_OBJECT

public:
    explicit CanSending(QObject* parent = nullptr);
    ~CanSending() override;

    // The CAN FD family sends the FD record when the FD flag is nonzero, else the classic record.
    void setFdRecord(const CanFdTransmitData& record);
    void setClassicRecord(const CanTransmitData& record);
    void setFdFlag(int fdFlag);
    void setDevice(CanDeviceType type, int deviceIndex);
    void setVexCanFD(VexCanFD* device);
    // Where each frame sent goes for display, with the time it was handed to the device.
    void setSentFrames(SentFrames* sentFrames);

protected:
    bool sendOnce(const VCI_CAN_OBJ& frame, int channel) override;

private:
    SharedCanTarget m_target;
    int m_fdFlag = 1;
    CanFdTransmitData m_fdRecord{};
    CanTransmitData m_classicRecord{};
    SentFrames* m_sentFrames = nullptr;
};
