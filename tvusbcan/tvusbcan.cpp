#include "tvusbcan.h"

#include "tvusbcan/usbtransport.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace {

using namespace tvusb;

// Module state. Open, close, start and stop change it under the exclusive lock; receive
// and transmit, which the workbench calls from different threads on different pipes,
// share it.
struct ModuleState {
    std::shared_mutex lock;
    std::wstring devicePath;
    bool open = false;
    std::atomic<bool> started1{false};
    std::atomic<bool> started2{false};
};

ModuleState& state()
{
    static ModuleState s;
    return s;
}

void printLastError(UsbTransport& usb)
{
    const long code = usb.lastError();
    std::string message = usb.errorMessage(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    std::printf("err %ld: %s\n", code, message.c_str());
    std::fflush(stdout);
}

// Only channels 1 and 2 have a started flag; other numbers fail the channel check later.
bool channelNotStarted(uint8_t channel)
{
    const ModuleState& s = state();
    return (channel == 1 && !s.started1) || (channel == 2 && !s.started2);
}

// -1 while closed, -2 when channel 1 or 2 is not started, else 0.
int openAndStarted(uint8_t channel)
{
    if (!state().open)
        return -1;
    return channelNotStarted(channel) ? -2 : 0;
}

void setStarted(uint8_t channel, bool started)
{
    ModuleState& s = state();
    if (channel == 1)
        s.started1 = started;
    else if (channel == 2)
        s.started2 = started;
}

int deviceNotFound()
{
    qDebug() << "device not found";
    return -1;
}

// A failed open gives back what it had obtained; the library stays closed.
int failOpen(UsbTransport& usb, int code)
{
    printLastError(usb);
    if (usb.usbInitialized())
        usb.freeUsb();
    usb.closePath();
    usb.forgetHandles();
    return code;
}

bool writeCommand(UsbTransport& usb, uint8_t command, uint8_t channel, const uint8_t* timing)
{
    uint8_t packet[kCommandSize] = {command, channel, 0, 0, 0, 0};
    if (timing)
        std::memcpy(packet + 2, timing, 4);
    uint32_t written = 0;
    return usb.writePipe(kPipeCommands, packet, kCommandSize, written) && written == kCommandSize;
}

} // namespace

extern "C" {

int zcan_open(uint8_t device)
{
    ModuleState& s = state();
    std::unique_lock guard(s.lock);
    if (s.open)
        return 0;
    UsbTransport& usb = platformTransport();

    std::vector<std::wstring> paths;
    switch (usb.listDeviceInterfaces(kInterfaceClass, paths)) {
    case ListResult::BadInterfaceClass:
        std::printf("Fail to convert GUID from string\n");
        std::fflush(stdout);
        return deviceNotFound();
    case ListResult::QueryFailed:
        return deviceNotFound();
    case ListResult::Ok:
        break;
    }
    if (paths.size() < size_t(device) + 1)
        return deviceNotFound();
    s.devicePath = paths[device];
    qDebug().noquote() << "Got device interface" << QString::fromStdWString(s.devicePath);

    if (!usb.openPath(s.devicePath))
        return failOpen(usb, -2);
    if (!usb.initializeUsb())
        return failOpen(usb, -3);

    uint8_t identity[64] = {};
    uint32_t received = 0;
    if (!usb.controlTransfer(kIdentificationRequest, identity, sizeof identity, received))
        return failOpen(usb, -4);
    for (uint32_t i = 0; i < received && i < sizeof identity; ++i)
        std::printf("0x%X ", identity[i]);
    std::printf("\n");
    std::fflush(stdout);

    for (uint8_t pipe : {kPipeFramesIn1, kPipeFramesIn2, kPipeIn3})
        if (!usb.resetPipe(pipe))
            return failOpen(usb, -5);
    for (uint8_t pipe : {kPipeFramesOut1, kPipeFramesOut2})
        if (!usb.setPipeTimeout(pipe, 1000))
            return failOpen(usb, -6);

    s.open = true;
    return 0;
}

int zcan_close(void)
{
    ModuleState& s = state();
    std::unique_lock guard(s.lock);
    if (!s.open)
        return 0;
    UsbTransport& usb = platformTransport();
    if (!usb.closePath()) {
        printLastError(usb);
        return -1;
    }
    if (usb.usbInitialized() && !usb.freeUsb()) {
        printLastError(usb);
        return -2;
    }
    usb.forgetHandles();
    s.open = false;
    s.started1 = false;
    s.started2 = false;
    return 0;
}

int zcan_start(uint8_t channel, const uint8_t* timing)
{
    if (!timing)
        return -3;
    ModuleState& s = state();
    std::unique_lock guard(s.lock);
    if (!s.open)
        return -1;
    if ((channel == 1 && s.started1) || (channel == 2 && s.started2))
        return 0;
    UsbTransport& usb = platformTransport();
    if (!writeCommand(usb, kCommandStart, channel, timing)) {
        printLastError(usb);
        return -2;
    }
    setStarted(channel, true);
    return 0;
}

int zcan_stop(uint8_t channel)
{
    ModuleState& s = state();
    std::unique_lock guard(s.lock);
    if (const int error = openAndStarted(channel))
        return error;
    UsbTransport& usb = platformTransport();
    if (!writeCommand(usb, kCommandStop, channel, nullptr)) {
        printLastError(usb);
        return -3;
    }
    setStarted(channel, false);
    return 0;
}

int zcan_receive(uint8_t channel, AdapterFrame* frames, uint32_t capacity)
{
    ModuleState& s = state();
    std::shared_lock guard(s.lock);
    if (const int error = openAndStarted(channel))
        return error;
    if (channel != 1 && channel != 2)
        return -4;
    UsbTransport& usb = platformTransport();
    uint8_t transfer[kTransferSize];
    uint32_t length = 0;
    if (!usb.readPipe(channel == 1 ? kPipeFramesIn1 : kPipeFramesIn2, transfer, kTransferSize, length)) {
        printLastError(usb);
        return -4;
    }
    if (length > kTransferSize || length % kTransferSize != 0)
        return -3;

    // A packet holds at most three 21-byte records after its count byte; a larger count
    // from a faulty adapter is not followed past the packet's end.
    uint32_t total = 0;
    for (uint32_t offset = 0; offset < length; offset += kPacketSize) {
        const uint32_t count = std::min<uint32_t>(transfer[offset], kFramesPerPacketMax);
        for (uint32_t i = 0; i < count; ++i, ++total)
            if (frames && total < capacity)
                std::memcpy(&frames[total], transfer + offset + 1 + i * sizeof(AdapterFrame), sizeof(AdapterFrame));
    }
    return static_cast<int>(total);
}

int zcan_transmit(uint8_t channel, const AdapterFrame* frame)
{
    ModuleState& s = state();
    std::shared_lock guard(s.lock);
    if (const int error = openAndStarted(channel))
        return error;
    if ((channel != 1 && channel != 2) || !frame)
        return -3;
    UsbTransport& usb = platformTransport();
    uint8_t packet[kPacketSize] = {1};
    std::memcpy(packet + 1, frame, sizeof(AdapterFrame));
    uint32_t written = 0;
    if (!usb.writePipe(channel == 1 ? kPipeFramesOut1 : kPipeFramesOut2, packet, kPacketSize, written)
        || written != kPacketSize) {
        printLastError(usb);
        return -3;
    }
    return 1;
}

} // extern "C"
