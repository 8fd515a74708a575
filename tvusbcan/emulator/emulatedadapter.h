#pragma once
// An emulated WCAN-1 adapter behind the USB transport seam, for every platform but
// Windows. It speaks the adapter's side of the protocol: the identification request, the
// 6-byte start and stop commands on pipe 0x03, 64-byte frame packets on pipes 0x01 and
// 0x02, and in-transfers on 0x81 and 0x82 that are empty or exactly 1,024 bytes.
// Its CAN side joins the Qt CAN bus of the process (see canbusbridge.h): channel 1 is bus
// interface 0 and channel 2 interface 1, connected while the channel runs. As an option
// for tests (or CANBENCH_WCAN1_LOOP=1) it is a cable between its two channels instead: a
// frame sent on channel 1 arrives on channel 2 and back. Tests and tools drive it through
// the control calls below.

#include "adapterframe.h"
#include "tvusbcan/usbtransport.h"

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tvusb {

class EmulatedAdapter : public UsbTransport {
public:
    // Operations that can be made to fail, for fault tests.
    enum class Step { None, List, Open, InitUsb, Control, ResetPipe, SetTimeout, Read, Write, Close, FreeUsb, Count };

    struct PipeWrite {
        uint8_t pipe;
        std::vector<uint8_t> bytes;
    };

    static constexpr size_t kReceiveQueueCapacity = 10000;

    EmulatedAdapter();

    // How many adapters are plugged in (default 1, or CANBENCH_WCAN1_ADAPTERS). Setting 0
    // while open unplugs the open adapter: its transfers fail from then on.
    void setAdapterCount(int count);
    void failAt(Step step);
    // The step fails the next time only, as a transient fault would.
    void failOnce(Step step);
    // How often an operation was asked for, failed or not: tests wait on it instead of
    // sleeping when they assert that the attempts came to nothing.
    uint64_t attempts(Step step) const;
    void setInternalLoop(bool on);

    // A frame arrives from the bus on channel 1 or 2; kept only while that channel runs.
    void injectFrame(int channel, const AdapterFrame& frame);
    // The next in-transfer of the channel's pipe is exactly these bytes.
    void injectTransfer(int channel, std::vector<uint8_t> bytes);

    void setRecordWrites(bool on);
    std::vector<PipeWrite> takeWrites();
    bool channelRunning(int channel) const;
    std::array<uint8_t, 4> channelTiming(int channel) const;
    uint64_t droppedFrames() const;
    void reset();

    ListResult listDeviceInterfaces(const wchar_t* interfaceClass, std::vector<std::wstring>& paths) override;
    bool openPath(const std::wstring& path) override;
    bool initializeUsb() override;
    bool controlTransfer(const ControlRequest& request, uint8_t* buffer, uint32_t capacity,
                         uint32_t& transferred) override;
    bool resetPipe(uint8_t pipe) override;
    bool setPipeTimeout(uint8_t pipe, uint32_t milliseconds) override;
    bool readPipe(uint8_t pipe, uint8_t* buffer, uint32_t capacity, uint32_t& transferred) override;
    bool writePipe(uint8_t pipe, const uint8_t* data, uint32_t size, uint32_t& transferred) override;
    bool closePath() override;
    bool usbInitialized() const override;
    bool freeUsb() override;
    void forgetHandles() override;
    long lastError() const override;
    std::string errorMessage(long code) const override;

    static std::wstring devicePath(int index);

private:
    struct Channel {
        bool running = false;
        int busChannel = 0;   // bridge channel while running on the bus
        std::array<uint8_t, 4> timing{};
        std::deque<AdapterFrame> received;
        std::deque<std::vector<uint8_t>> injectedTransfers;
    };

    bool failsLocked(Step step);
    bool connectedLocked();
    bool acceptCommandLocked(const uint8_t* data, uint32_t size);
    void acceptFramesLocked(int channel, const uint8_t* packet, uint32_t size);
    void deliverLocked(int channel, const AdapterFrame& frame);
    void fillTransferLocked(Channel& channel, uint8_t* buffer, uint32_t capacity, uint32_t& transferred);
    bool joinBusLocked(int channel);
    void leaveBusLocked(int channel);

    mutable std::mutex m_lock;
    int m_adapterCount;
    bool m_internalLoop;
    Step m_failStep = Step::None;
    bool m_failOnce = false;
    std::array<uint64_t, size_t(Step::Count)> m_attempts{};
    // The device path and the USB session as the adapter sees them ...
    bool m_pathOpen = false;
    bool m_usbInitialized = false;
    // ... and the handles to them that the transport holds, as the Windows transport does:
    // a handle still held after its object was closed is stale, and closing it again fails
    // with an invalid-handle error.
    bool m_pathHandleHeld = false;
    bool m_usbHandleHeld = false;
    int m_openIndex = -1;
    long m_lastError = 0;
    bool m_recordWrites = false;
    std::vector<PipeWrite> m_writes;
    std::array<Channel, 2> m_channels;
    uint64_t m_dropped = 0;
};

// The process's emulated adapter (the platform transport off Windows).
EmulatedAdapter& emulatedAdapter();

// Replaces the platform transport for the whole process; nullptr restores the emulated
// adapter. Meant for tests and fuzzing, and only while the driver is closed.
void setTransport(UsbTransport* transport);

} // namespace tvusb
