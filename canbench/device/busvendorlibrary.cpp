// The vendors' libraries off Windows: each adapter channel is one channel of the Qt CAN
// bus bridge (channel 0 the bus's first interface, channel 1 its second), whatever the
// device index. Handles are numbers of ours, checked on every call, so that a stale
// handle fails instead of reaching freed state.

#include "canbench/device/vendorcanlibrary.h"

#include "busbridge/canbusbridge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using canbus::BusFrame;
using canbus::CanBusBridge;
using canbus::FrameKind;

constexpr CanHandle kFdDeviceBase = 0x1000;
constexpr CanHandle kPropertyTag = 0x100000;
constexpr int kSja1000ClockHz = 16000000;
// The longest receive wait of ControlCAN.dll that we stand in for.
constexpr int kUsbCan2MaxWaitMs = 100;

// Bit rate of a ControlCAN timing pair (SJA1000 bus timing registers 0 and 1).
int bitRateOfTimings(uint8_t timing0, uint8_t timing1)
{
    const int prescaler = 2 * ((timing0 & 0x3F) + 1);
    const int quanta = 3 + (timing1 & 0x0F) + ((timing1 >> 4) & 0x07);
    return kSja1000ClockHz / (prescaler * quanta);
}

BusFrame busFrame(uint32_t canId, const uint8_t* data, uint8_t length, bool fd, bool bitRateSwitch)
{
    BusFrame out;
    out.id = canIdentifier(canId);
    out.extended = canIdIsExtended(canId);
    out.remote = canIdIsRemote(canId);
    out.fd = fd;
    out.bitRateSwitch = bitRateSwitch;
    out.length = std::min<uint8_t>(length, fd ? 64 : 8);
    std::memcpy(out.data, data, out.length);
    return out;
}

uint32_t canIdOf(const BusFrame& frame)
{
    return makeCanId(frame.id, frame.extended, frame.remote, 0);
}

// Takes frames from a bridge channel into a scratch buffer that each calling thread keeps.
int takeFrames(int channel, FrameKind kind, uint32_t capacity, int waitMs, const BusFrame*& frames)
{
    thread_local std::vector<BusFrame> scratch;
    if (scratch.size() < capacity)
        scratch.resize(capacity);
    frames = scratch.data();
    return std::max(0, CanBusBridge::instance().receive(channel, kind, scratch.data(), int(capacity), waitMs));
}

class BusVendorLibrary final : public VendorCanLibrary {
public:
    CanHandle fdOpenDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t) override
    {
        const CanHandle handle = kFdDeviceBase + deviceIndex;
        std::lock_guard guard(m_lock);
        if (deviceType != kCanFdDeviceType || m_fdDevices.count(handle))
            return 0;
        FdDevice device;
        if (!createChannels(device.channels))
            return 0;
        m_fdDevices.emplace(handle, device);
        return handle;
    }

    CanHandle fdGetProperty(CanHandle device) override
    {
        std::lock_guard guard(m_lock);
        return m_fdDevices.count(device) ? device | kPropertyTag : 0;
    }

    int fdSetProperty(CanHandle property, const char* path, const char* value) override
    {
        std::lock_guard guard(m_lock);
        const auto it = m_fdDevices.find(property & ~kPropertyTag);
        if (!(property & kPropertyTag) || it == m_fdDevices.end() || !path || !value)
            return 0;
        const std::string key(path);
        static const char* const names[] = {"canfd_standard", "canfd_abit_baud_rate", "canfd_dbit_baud_rate"};
        const bool known = key.size() > 2 && (key[0] == '0' || key[0] == '1') && key[1] == '/'
            && std::any_of(std::begin(names), std::end(names),
                           [&key](const char* name) { return key.compare(2, std::string::npos, name) == 0; });
        if (!known)
            return 0;
        it->second.properties[key] = value;
        return 1;
    }

    void fdReleaseProperty(CanHandle) override {}

    void fdCloseDevice(CanHandle device) override
    {
        std::lock_guard guard(m_lock);
        const auto it = m_fdDevices.find(device);
        if (it == m_fdDevices.end())
            return;
        destroyChannels(it->second.channels);
        m_fdDevices.erase(it);
    }

    CanHandle fdInitChannel(CanHandle device, uint32_t channel, const CanFdChannelConfig* config) override
    {
        std::lock_guard guard(m_lock);
        const auto it = m_fdDevices.find(device);
        if (it == m_fdDevices.end() || channel > 1 || !config)
            return 0;
        const std::string prefix = std::to_string(channel) + "/";
        canbus::ChannelSettings settings;
        settings.canFd = true;
        settings.bitRate = std::atoi(it->second.properties[prefix + "canfd_abit_baud_rate"].c_str());
        settings.dataBitRate = std::atoi(it->second.properties[prefix + "canfd_dbit_baud_rate"].c_str());
        const int busChannel = it->second.channels[channel];
        CanBusBridge::instance().configure(busChannel, settings);
        return CanHandle(busChannel);
    }

    uint32_t fdStartChannel(CanHandle channel) override
    {
        return CanBusBridge::instance().connect(int(channel)) ? 1 : 0;
    }

    uint32_t fdPendingFrames(CanHandle channel, PendingKind kind) override
    {
        return uint32_t(CanBusBridge::instance().pending(int(channel),
                                                         kind == PendingKind::Fd ? FrameKind::Fd : FrameKind::Classic));
    }

    uint32_t fdReceive(CanHandle channel, ZCAN_Receive_Data* frames, uint32_t count, int waitMs) override
    {
        const BusFrame* taken = nullptr;
        const int received = takeFrames(int(channel), FrameKind::Classic, count, waitMs, taken);
        for (int i = 0; i < received; ++i) {
            frames[i] = ZCAN_Receive_Data{};
            frames[i].canId = canIdOf(taken[i]);
            frames[i].dataLen = taken[i].length;
            frames[i].timeStamp = taken[i].timeUs;
            std::memcpy(frames[i].data, taken[i].data, sizeof frames[i].data);
        }
        return uint32_t(received);
    }

    uint32_t fdReceiveFd(CanHandle channel, ZCAN_ReceiveFD_Data* frames, uint32_t count, int waitMs) override
    {
        const BusFrame* taken = nullptr;
        const int received = takeFrames(int(channel), FrameKind::Fd, count, waitMs, taken);
        for (int i = 0; i < received; ++i) {
            frames[i] = ZCAN_ReceiveFD_Data{};
            frames[i].canId = canIdOf(taken[i]);
            frames[i].dataLen = taken[i].length;
            frames[i].fdFlags = taken[i].bitRateSwitch ? 1 : 0;
            frames[i].timeStamp = taken[i].timeUs;
            std::memcpy(frames[i].data, taken[i].data, sizeof frames[i].data);
        }
        return uint32_t(received);
    }

    uint32_t fdTransmit(CanHandle channel, const CanTransmitData* frames, uint32_t count) override
    {
        uint32_t sent = 0;
        for (uint32_t i = 0; i < count && frames; ++i)
            sent += CanBusBridge::instance().transmit(
                int(channel), busFrame(frames[i].canId, frames[i].data, frames[i].dataLen, false, false));
        return sent;
    }

    uint32_t fdTransmitFd(CanHandle channel, const CanFdTransmitData* frames, uint32_t count) override
    {
        uint32_t sent = 0;
        for (uint32_t i = 0; i < count && frames; ++i)
            sent += CanBusBridge::instance().transmit(
                int(channel),
                busFrame(frames[i].canId, frames[i].data, frames[i].dataLen, true, frames[i].fdFlags & 1));
        return sent;
    }

    uint32_t openDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t) override
    {
        std::lock_guard guard(m_lock);
        if (deviceType != kUsbCan2DeviceType || m_canDevices.count(deviceIndex))
            return 0;
        CanDevice device;
        if (!createChannels(device.channels))
            return 0;
        m_canDevices.emplace(deviceIndex, device);
        return 1;
    }

    uint32_t initCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, const VCI_INIT_CONFIG* config) override
    {
        const int channel = canChannel(deviceType, deviceIndex, can);
        if (!channel || !config)
            return 0;
        canbus::ChannelSettings settings;
        settings.bitRate = bitRateOfTimings(config->Timing0, config->Timing1);
        CanBusBridge::instance().configure(channel, settings);
        return 1;
    }

    uint32_t startCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can) override
    {
        const int channel = canChannel(deviceType, deviceIndex, can);
        return channel && CanBusBridge::instance().connect(channel) ? 1 : 0;
    }

    // Waits for the first frame as the library does, at most 100 ms.
    int receive(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, VCI_CAN_OBJ* frames, uint32_t capacity,
                int waitMs) override
    {
        const int channel = canChannel(deviceType, deviceIndex, can);
        if (!channel || !frames)
            return -1;
        const BusFrame* taken = nullptr;
        const int received =
            takeFrames(channel, FrameKind::Classic, capacity, std::clamp(waitMs, 0, kUsbCan2MaxWaitMs), taken);
        for (int i = 0; i < received; ++i) {
            frames[i] = VCI_CAN_OBJ{};
            frames[i].TimeStamp = uint32_t(taken[i].timeUs / kUsbCan2TimeStepUs);
            frames[i].TimeFlag = 1;
            frames[i].ID = taken[i].id;
            frames[i].RemoteFlag = taken[i].remote;
            frames[i].ExternFlag = taken[i].extended;
            frames[i].DataLen = taken[i].length;
            std::memcpy(frames[i].Data, taken[i].data, sizeof frames[i].Data);
        }
        return received;
    }

    uint32_t transmit(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, const VCI_CAN_OBJ* frames,
                      uint32_t count) override
    {
        const int channel = canChannel(deviceType, deviceIndex, can);
        uint32_t sent = 0;
        for (uint32_t i = 0; channel && frames && i < count; ++i) {
            const uint32_t canId = makeCanId(frames[i].ID, frames[i].ExternFlag, frames[i].RemoteFlag, 0);
            sent += CanBusBridge::instance().transmit(channel,
                                                      busFrame(canId, frames[i].Data, frames[i].DataLen, false, false));
        }
        return sent;
    }

    uint32_t resetCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can) override
    {
        const int channel = canChannel(deviceType, deviceIndex, can);
        if (!channel)
            return 0;
        CanBusBridge::instance().disconnect(channel);
        return 1;
    }

    uint32_t closeDevice(uint32_t deviceType, uint32_t deviceIndex) override
    {
        std::lock_guard guard(m_lock);
        const auto it = m_canDevices.find(deviceIndex);
        if (deviceType != kUsbCan2DeviceType || it == m_canDevices.end())
            return 0;
        destroyChannels(it->second.channels);
        m_canDevices.erase(it);
        return 1;
    }

private:
    struct FdDevice {
        int channels[2] = {};
        std::map<std::string, std::string> properties;
    };
    struct CanDevice {
        int channels[2] = {};
    };

    static bool createChannels(int (&channels)[2])
    {
        for (int i = 0; i < 2; ++i) {
            channels[i] = CanBusBridge::instance().create(i);
            if (!channels[i]) {
                destroyChannels(channels);
                return false;
            }
        }
        return true;
    }

    static void destroyChannels(int (&channels)[2])
    {
        for (int& channel : channels) {
            if (channel)
                CanBusBridge::instance().destroy(channel);
            channel = 0;
        }
    }

    int canChannel(uint32_t deviceType, uint32_t deviceIndex, uint32_t can)
    {
        std::lock_guard guard(m_lock);
        const auto it = m_canDevices.find(deviceIndex);
        return deviceType == kUsbCan2DeviceType && it != m_canDevices.end() && can <= 1 ? it->second.channels[can] : 0;
    }

    std::mutex m_lock;
    std::map<CanHandle, FdDevice> m_fdDevices;
    std::map<uint32_t, CanDevice> m_canDevices;
};

} // namespace

VendorCanLibrary& platformVendorCanLibrary()
{
    static BusVendorLibrary library;
    return library;
}
