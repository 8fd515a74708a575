#pragma once
// The adapter families, by the value the panel's device-type labels map to.

enum class CanDeviceType : int {
    CanFd = 0,    // "CAN FD", ControlCANFD.dll, received by the VexCanFD thread
    UsbCan2 = 1,  // "USB-CAN2", ControlCAN.dll, polled
    Wcan1 = 2,    // "WCAN-1", tvusbcan, polled
};
