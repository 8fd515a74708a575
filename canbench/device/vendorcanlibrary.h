#pragma once
// The calls the workbench makes into the adapter vendors' libraries, ControlCANFD.dll
// (family "CAN FD") and ControlCAN.dll (family "USB-CAN2"), behind one interface of ours.
// On Windows the libraries themselves stand behind it, loaded at run time; elsewhere a
// bridge to a Qt CAN bus. Tests put a recording fake in its place. Qt-free: the Windows
// implementation includes it.

#include "canbench/frames/canrecords.h"

#include <cstddef>
#include <cstdint>

// Pointer-sized handle of ControlCANFD.dll (device, channel or property interface); 0 = none.
using CanHandle = uintptr_t;

// ControlCAN.dll initialisation record of one channel (16 bytes).
struct VCI_INIT_CONFIG {
    uint32_t AccCode;
    uint32_t AccMask;
    uint32_t Reserved;
    uint8_t Filter;
    uint8_t Timing0;
    uint8_t Timing1;
    uint8_t Mode;
};

// ControlCANFD.dll channel initialisation record (32 bytes). We write only the type word
// and the mode byte; the bit rates go through the property interface instead.
struct CanFdChannelConfig {
    uint32_t type;        // 1: CAN FD
    uint8_t unused1[21];
    uint8_t mode;         // 0: normal
    uint8_t unused2[6];
};

static_assert(sizeof(VCI_INIT_CONFIG) == 16 && offsetof(VCI_INIT_CONFIG, Filter) == 12
                  && offsetof(VCI_INIT_CONFIG, Timing0) == 13 && offsetof(VCI_INIT_CONFIG, Mode) == 15,
              "VCI_INIT_CONFIG layout");
static_assert(sizeof(CanFdChannelConfig) == 32 && offsetof(CanFdChannelConfig, mode) == 25,
              "CanFdChannelConfig layout");

constexpr uint32_t kCanFdDeviceType = 41;   // ControlCANFD.dll: our adapter model
constexpr uint32_t kUsbCan2DeviceType = 4;  // ControlCAN.dll: always 4
// ControlCAN.dll: a frame whose time flag is set carries the adapter's time in steps of 100 us.
constexpr uint64_t kUsbCan2TimeStepUs = 100;
enum class PendingKind : uint32_t { Classic = 0, Fd = 1 };

class VendorCanLibrary {
public:
    virtual ~VendorCanLibrary() = default;

    // ControlCANFD.dll. Results as the library gives them: handles 0 on failure, start 1
    // when started, frame counts for receive and transmit.
    virtual CanHandle fdOpenDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t reserved) = 0;
    virtual CanHandle fdGetProperty(CanHandle device) = 0;
    // The property interface's first member: 1 when the property took the value.
    virtual int fdSetProperty(CanHandle property, const char* path, const char* value) = 0;
    virtual void fdReleaseProperty(CanHandle property) = 0;
    virtual void fdCloseDevice(CanHandle device) = 0;
    virtual CanHandle fdInitChannel(CanHandle device, uint32_t channel, const CanFdChannelConfig* config) = 0;
    virtual uint32_t fdStartChannel(CanHandle channel) = 0;
    virtual uint32_t fdPendingFrames(CanHandle channel, PendingKind kind) = 0;
    virtual uint32_t fdReceive(CanHandle channel, ZCAN_Receive_Data* frames, uint32_t count, int waitMs) = 0;
    virtual uint32_t fdReceiveFd(CanHandle channel, ZCAN_ReceiveFD_Data* frames, uint32_t count, int waitMs) = 0;
    virtual uint32_t fdTransmit(CanHandle channel, const CanTransmitData* frames, uint32_t count) = 0;
    virtual uint32_t fdTransmitFd(CanHandle channel, const CanFdTransmitData* frames, uint32_t count) = 0;

    // ControlCAN.dll: device type, device index (0..4) and CAN index (0/1) name a channel.
    // 1 = done for open, init, start and close; receive gives the frames stored (<= 0: none);
    // transmit gives the frames sent.
    virtual uint32_t openDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t reserved) = 0;
    virtual uint32_t initCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can,
                             const VCI_INIT_CONFIG* config) = 0;
    virtual uint32_t startCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can) = 0;
    virtual int receive(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, VCI_CAN_OBJ* frames, uint32_t capacity,
                        int waitMs) = 0;
    virtual uint32_t transmit(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, const VCI_CAN_OBJ* frames,
                              uint32_t count) = 0;
    virtual uint32_t resetCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can) = 0;
    virtual uint32_t closeDevice(uint32_t deviceType, uint32_t deviceIndex) = 0;
};

// The current implementation, process-wide: the platform's unless replaced.
VendorCanLibrary& vendorCanLibrary();

// Replaces the implementation; nullptr restores the platform's. For tests, while no device is open.
void setVendorCanLibrary(VendorCanLibrary* library);

// The platform's implementation, created on first use.
VendorCanLibrary& platformVendorCanLibrary();
