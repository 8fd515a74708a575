#pragma once
// Transmitting one frame through the open adapter, by family: the one way the sending
// threads put a frame on the bus.

#include "canbench/device/candevicetype.h"
#include "canbench/frames/canrecords.h"

#include <mutex>

class VexCanFD;

struct CanTarget {
    CanDeviceType type = CanDeviceType::UsbCan2;
    int deviceIndex = 0;
    VexCanFD* vexCanFD = nullptr;   // the CAN FD family's device
};

// The adapter a sending thread transmits through: set by the GUI thread at open, read by
// the thread on every pass.
class SharedCanTarget {
public:
    void setDevice(CanDeviceType type, int deviceIndex)
    {
        std::lock_guard guard(m_lock);
        m_target.type = type;
        m_target.deviceIndex = deviceIndex;
    }
    void setVexCanFD(VexCanFD* device)
    {
        std::lock_guard guard(m_lock);
        m_target.vexCanFD = device;
    }
    CanTarget get() const
    {
        std::lock_guard guard(m_lock);
        return m_target;
    }

private:
    mutable std::mutex m_lock;
    CanTarget m_target;
};

// Sends the frame on channel 0 or 1; true when the library took it. The CAN FD family sends
// fdRecord when given, else classicRecord when given, else the frame converted; the other
// families send the frame. Thread-safe.
bool transmitFrame(const CanTarget& target, int channel, const VCI_CAN_OBJ& frame,
                   const CanFdTransmitData* fdRecord = nullptr, const CanTransmitData* classicRecord = nullptr);
