#pragma once
// The one seam between the driver and the USB stack. On Windows it is WinUSB and the
// configuration manager; elsewhere an emulated WCAN-1 adapter stands behind it. Qt-free.

#include <cstdint>
#include <string>
#include <vector>

namespace tvusb {

constexpr uint8_t kPipeFramesOut1 = 0x01;
constexpr uint8_t kPipeFramesOut2 = 0x02;
constexpr uint8_t kPipeCommands = 0x03;
constexpr uint8_t kPipeFramesIn1 = 0x81;
constexpr uint8_t kPipeFramesIn2 = 0x82;
constexpr uint8_t kPipeIn3 = 0x83;

constexpr uint32_t kPacketSize = 64;
constexpr uint32_t kTransferSize = 1024;
constexpr uint32_t kFramesPerPacketMax = 3;
constexpr uint8_t kCommandStart = 1;
constexpr uint8_t kCommandStop = 2;
constexpr uint32_t kCommandSize = 6;

constexpr const wchar_t* kInterfaceClass = L"{7D9ADCFC-E570-4B38-BF4E-8F81F68964E8}";

struct ControlRequest {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

// Vendor request that asks the adapter who it is.
constexpr ControlRequest kIdentificationRequest{0xC0, 0x02, 0x0001, 0x0001, 8};

enum class ListResult { Ok, BadInterfaceClass, QueryFailed };

class UsbTransport {
public:
    virtual ~UsbTransport() = default;

    virtual ListResult listDeviceInterfaces(const wchar_t* interfaceClass, std::vector<std::wstring>& paths) = 0;
    virtual bool openPath(const std::wstring& path) = 0;
    virtual bool initializeUsb() = 0;
    virtual bool controlTransfer(const ControlRequest& request, uint8_t* buffer, uint32_t capacity,
                                 uint32_t& transferred) = 0;
    virtual bool resetPipe(uint8_t pipe) = 0;
    virtual bool setPipeTimeout(uint8_t pipe, uint32_t milliseconds) = 0;
    virtual bool readPipe(uint8_t pipe, uint8_t* buffer, uint32_t capacity, uint32_t& transferred) = 0;
    virtual bool writePipe(uint8_t pipe, const uint8_t* data, uint32_t size, uint32_t& transferred) = 0;
    // Both close their handle and forget it once closed; closePath is true when no path is open.
    virtual bool closePath() = 0;
    virtual bool usbInitialized() const = 0;
    virtual bool freeUsb() = 0;
    // Forgets both handles without closing them (after close, or after a failed open).
    virtual void forgetHandles() = 0;

    virtual long lastError() const = 0;
    virtual std::string errorMessage(long code) const = 0;
};

// The transport of this platform, created on first use. Off Windows it comes from the
// emulator library, which can replace it for tests (see emulatedadapter.h).
UsbTransport& platformTransport();

} // namespace tvusb
