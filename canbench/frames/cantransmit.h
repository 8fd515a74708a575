#pragma once
// Transmitting one frame through the open adapter, by family: the one way the sending
// threads put a frame on the bus.

#include "canbench/frames/candevicetype.h"
#include "canbench/frames/canrecords.h"

class VexCanFD;

struct CanTarget {
    CanDeviceType type = CanDeviceType::UsbCan2;
    int deviceIndex = 0;
    VexCanFD* vexCanFD = nullptr;   // the CAN FD family's device
};

// Sends the frame on channel 0 or 1; true when the library took it. The CAN FD family sends
// fdRecord when given, else classicRecord when given, else the frame converted; the other
// families send the frame. Thread-safe.
bool transmitFrame(const CanTarget& target, int channel, const VCI_CAN_OBJ& frame,
                   const CanFdTransmitData* fdRecord = nullptr, const CanTransmitData* classicRecord = nullptr);
