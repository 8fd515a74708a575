#include "canbench/device/cantransmit.h"

#include "canbench/device/vendorcanlibrary.h"
#include "canbench/device/vexcanfd.h"
#include "canbench/frames/frameconversions.h"

#include "tvusbcan.h"

bool transmitFrame(const CanTarget& target, int channel, const VCI_CAN_OBJ& frame, const CanFdTransmitData* fdRecord,
                   const CanTransmitData* classicRecord)
{
    if (channel != 0 && channel != 1)
        return false;
    switch (target.type) {
    case CanDeviceType::CanFd:
        if (!target.vexCanFD)
            return false;
        if (fdRecord)
            return target.vexCanFD->transmitFd(*fdRecord, channel);
        return target.vexCanFD->transmit(classicRecord ? *classicRecord : toTransmitData(frame), channel);
    case CanDeviceType::UsbCan2:
        return vendorCanLibrary().transmit(kUsbCan2DeviceType, uint32_t(target.deviceIndex), uint32_t(channel), &frame,
                                           1)
            != 0;
    case CanDeviceType::Wcan1: {
        const AdapterFrame adapterFrame = toAdapterFrame(frame);
        return zcan_transmit(uint8_t(channel + 1), &adapterFrame) >= 1;
    }
    }
    return false;
}
