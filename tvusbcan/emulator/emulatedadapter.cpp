#include "tvusbcan/emulator/emulatedadapter.h"

#include "busbridge/canbusbridge.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tvusb {

namespace {

constexpr long kErrorFileNotFound = 2;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorGeneralFailure = 31;
constexpr long kErrorNotConnected = 1167;

constexpr uint8_t kIdentity[8] = {'W', 'C', 'A', 'N', 0x01, 0x00, 0x02, 0x00};

int initialAdapterCount()
{
    const char* text = std::getenv("CANBENCH_WCAN1_ADAPTERS");
    return text && *text ? std::max(0, std::atoi(text)) : 1;
}

bool initialInternalLoop()
{
    const char* text = std::getenv("CANBENCH_WCAN1_LOOP");
    return text && std::strcmp(text, "1") == 0;
}

// Bus bit rate of the timing blocks the workbench programs; another block leaves the
// bus device's own.
int bitRateOfTiming(const uint8_t* timing)
{
    static const struct {
        uint8_t block[4];
        int bitRate;
    } known[] = {
        {{0x2A, 0x06, 0x01, 0x01}, 125000},
        {{0x15, 0x06, 0x01, 0x01}, 250000},
        {{0x0E, 0x04, 0x01, 0x01}, 500000},
        {{0x02, 0x0F, 0x05, 0x03}, 1000000},
    };
    for (const auto& entry : known)
        if (std::memcmp(entry.block, timing, 4) == 0)
            return entry.bitRate;
    return 0;
}

canbus::BusFrame toBusFrame(const AdapterFrame& frame)
{
    canbus::BusFrame out;
    out.id = frame.ID;
    out.extended = frame.ExternFlag != 0;
    out.remote = frame.RemoteFlag != 0;
    out.length = std::min<uint8_t>(frame.DataLen, 8);
    std::memcpy(out.data, frame.Data, 8);
    return out;
}

AdapterFrame toAdapterFrame(const canbus::BusFrame& frame)
{
    AdapterFrame out{};
    out.ID = frame.id;
    out.ExternFlag = frame.extended;
    out.RemoteFlag = frame.remote;
    out.DataLen = std::min<uint8_t>(frame.length, 8);
    std::memcpy(out.Data, frame.data, 8);
    return out;
}

int channelOfPipe(uint8_t pipe)
{
    switch (pipe) {
    case kPipeFramesOut1:
    case kPipeFramesIn1:
        return 0;
    case kPipeFramesOut2:
    case kPipeFramesIn2:
        return 1;
    default:
        return -1;
    }
}

} // namespace

EmulatedAdapter::EmulatedAdapter()
    : m_adapterCount(initialAdapterCount())
    , m_internalLoop(initialInternalLoop())
{
}

std::wstring EmulatedAdapter::devicePath(int index)
{
    return L"\\\\?\\usb#vid_cb00&pid_0001#wcan1-emulated-" + std::to_wstring(index)
        + L"#{7d9adcfc-e570-4b38-bf4e-8f81f68964e8}";
}

void EmulatedAdapter::setAdapterCount(int count)
{
    std::lock_guard guard(m_lock);
    m_adapterCount = std::max(0, count);
}

void EmulatedAdapter::failAt(Step step)
{
    std::lock_guard guard(m_lock);
    m_failStep = step;
    m_failOnce = false;
}

void EmulatedAdapter::failOnce(Step step)
{
    std::lock_guard guard(m_lock);
    m_failStep = step;
    m_failOnce = true;
}

uint64_t EmulatedAdapter::attempts(Step step) const
{
    std::lock_guard guard(m_lock);
    return m_attempts[size_t(step)];
}

void EmulatedAdapter::setInternalLoop(bool on)
{
    std::lock_guard guard(m_lock);
    m_internalLoop = on;
}

void EmulatedAdapter::injectFrame(int channel, const AdapterFrame& frame)
{
    std::lock_guard guard(m_lock);
    if (channel == 1 || channel == 2)
        deliverLocked(channel - 1, frame);
}

void EmulatedAdapter::injectTransfer(int channel, std::vector<uint8_t> bytes)
{
    std::lock_guard guard(m_lock);
    if (channel == 1 || channel == 2)
        m_channels[channel - 1].injectedTransfers.push_back(std::move(bytes));
}

void EmulatedAdapter::setRecordWrites(bool on)
{
    std::lock_guard guard(m_lock);
    m_recordWrites = on;
    m_writes.clear();
}

std::vector<EmulatedAdapter::PipeWrite> EmulatedAdapter::takeWrites()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_writes, {});
}

bool EmulatedAdapter::channelRunning(int channel) const
{
    std::lock_guard guard(m_lock);
    return (channel == 1 || channel == 2) && m_channels[channel - 1].running;
}

std::array<uint8_t, 4> EmulatedAdapter::channelTiming(int channel) const
{
    std::lock_guard guard(m_lock);
    return channel == 1 || channel == 2 ? m_channels[channel - 1].timing : std::array<uint8_t, 4>{};
}

uint64_t EmulatedAdapter::droppedFrames() const
{
    std::lock_guard guard(m_lock);
    return m_dropped;
}

void EmulatedAdapter::reset()
{
    std::lock_guard guard(m_lock);
    m_adapterCount = initialAdapterCount();
    m_internalLoop = initialInternalLoop();
    leaveBusLocked(0);
    leaveBusLocked(1);
    m_failStep = Step::None;
    m_failOnce = false;
    m_pathOpen = m_usbInitialized = false;
    m_pathHandleHeld = m_usbHandleHeld = false;
    m_openIndex = -1;
    m_lastError = 0;
    m_recordWrites = false;
    m_writes.clear();
    m_channels = {};
    m_dropped = 0;
}

bool EmulatedAdapter::failsLocked(Step step)
{
    ++m_attempts[size_t(step)];
    if (m_failStep != step)
        return false;
    if (m_failOnce)
        m_failStep = Step::None;
    m_lastError = kErrorGeneralFailure;
    return true;
}

bool EmulatedAdapter::connectedLocked()
{
    if (m_pathOpen && m_openIndex < m_adapterCount)
        return true;
    m_lastError = kErrorNotConnected;
    return false;
}

ListResult EmulatedAdapter::listDeviceInterfaces(const wchar_t* interfaceClass, std::vector<std::wstring>& paths)
{
    std::lock_guard guard(m_lock);
    if (!interfaceClass || std::wcslen(interfaceClass) != 38 || interfaceClass[0] != L'{')
        return ListResult::BadInterfaceClass;
    if (failsLocked(Step::List))
        return ListResult::QueryFailed;
    paths.clear();
    for (int i = 0; i < m_adapterCount; ++i)
        paths.push_back(devicePath(i));
    return ListResult::Ok;
}

bool EmulatedAdapter::openPath(const std::wstring& path)
{
    std::lock_guard guard(m_lock);
    if (failsLocked(Step::Open))
        return false;
    for (int i = 0; i < m_adapterCount; ++i) {
        if (path == devicePath(i)) {
            m_pathOpen = m_pathHandleHeld = true;
            m_openIndex = i;
            return true;
        }
    }
    m_lastError = kErrorFileNotFound;
    return false;
}

bool EmulatedAdapter::initializeUsb()
{
    std::lock_guard guard(m_lock);
    if (failsLocked(Step::InitUsb) || !connectedLocked())
        return false;
    m_usbInitialized = m_usbHandleHeld = true;
    return true;
}

bool EmulatedAdapter::controlTransfer(const ControlRequest& request, uint8_t* buffer, uint32_t capacity,
                                      uint32_t& transferred)
{
    std::lock_guard guard(m_lock);
    transferred = 0;
    if (failsLocked(Step::Control) || !connectedLocked() || !m_usbInitialized)
        return false;
    const bool identification = request.requestType == kIdentificationRequest.requestType
        && request.request == kIdentificationRequest.request && request.value == kIdentificationRequest.value
        && request.index == kIdentificationRequest.index;
    if (!identification) {
        m_lastError = kErrorGeneralFailure;
        return false;
    }
    transferred = std::min<uint32_t>({request.length, capacity, sizeof kIdentity});
    std::memcpy(buffer, kIdentity, transferred);
    return true;
}

bool EmulatedAdapter::resetPipe(uint8_t pipe)
{
    std::lock_guard guard(m_lock);
    if (failsLocked(Step::ResetPipe) || !connectedLocked())
        return false;
    const int channel = channelOfPipe(pipe);
    if (channel >= 0 && (pipe & 0x80)) {
        m_channels[channel].received.clear();
        m_channels[channel].injectedTransfers.clear();
    }
    return true;
}

bool EmulatedAdapter::setPipeTimeout(uint8_t, uint32_t)
{
    std::lock_guard guard(m_lock);
    return !failsLocked(Step::SetTimeout) && connectedLocked();
}

bool EmulatedAdapter::readPipe(uint8_t pipe, uint8_t* buffer, uint32_t capacity, uint32_t& transferred)
{
    std::lock_guard guard(m_lock);
    transferred = 0;
    if (failsLocked(Step::Read) || !connectedLocked())
        return false;
    const int channel = channelOfPipe(pipe);
    if (channel < 0 || !(pipe & 0x80)) {
        m_lastError = kErrorGeneralFailure;
        return false;
    }
    fillTransferLocked(m_channels[channel], buffer, capacity, transferred);
    return true;
}

void EmulatedAdapter::fillTransferLocked(Channel& channel, uint8_t* buffer, uint32_t capacity, uint32_t& transferred)
{
    constexpr int kFramesPerTransfer = int(kTransferSize / kPacketSize * kFramesPerPacketMax);
    if (channel.busChannel && int(channel.received.size()) < kFramesPerTransfer) {
        canbus::BusFrame frames[kFramesPerTransfer];
        const int count =
            canbus::CanBusBridge::instance().receive(channel.busChannel, canbus::FrameKind::Classic, frames,
                                                     kFramesPerTransfer - int(channel.received.size()), 0);
        for (int i = 0; i < count; ++i)
            channel.received.push_back(toAdapterFrame(frames[i]));
    }
    if (!channel.injectedTransfers.empty()) {
        const std::vector<uint8_t> bytes = std::move(channel.injectedTransfers.front());
        channel.injectedTransfers.pop_front();
        transferred = std::min<uint32_t>(uint32_t(bytes.size()), capacity);
        if (transferred > 0)
            std::memcpy(buffer, bytes.data(), transferred);
        return;
    }
    if (channel.received.empty() || capacity < kTransferSize)
        return;
    std::memset(buffer, 0, kTransferSize);
    for (uint32_t offset = 0; offset < kTransferSize && !channel.received.empty(); offset += kPacketSize) {
        uint8_t count = 0;
        while (count < kFramesPerPacketMax && !channel.received.empty()) {
            std::memcpy(buffer + offset + 1 + count * sizeof(AdapterFrame), &channel.received.front(),
                        sizeof(AdapterFrame));
            channel.received.pop_front();
            ++count;
        }
        buffer[offset] = count;
    }
    transferred = kTransferSize;
}

bool EmulatedAdapter::writePipe(uint8_t pipe, const uint8_t* data, uint32_t size, uint32_t& transferred)
{
    std::lock_guard guard(m_lock);
    transferred = 0;
    if (failsLocked(Step::Write) || !connectedLocked())
        return false;
    if (m_recordWrites)
        m_writes.push_back({pipe, std::vector<uint8_t>(data, data + size)});
    if (pipe == kPipeCommands) {
        if (!acceptCommandLocked(data, size))
            return false;
    } else if (pipe == kPipeFramesOut1 || pipe == kPipeFramesOut2) {
        acceptFramesLocked(channelOfPipe(pipe), data, size);
    } else {
        m_lastError = kErrorGeneralFailure;
        return false;
    }
    transferred = size;
    return true;
}

bool EmulatedAdapter::acceptCommandLocked(const uint8_t* data, uint32_t size)
{
    if (size != kCommandSize || (data[1] != 1 && data[1] != 2))
        return true;
    const int index = data[1] - 1;
    Channel& channel = m_channels[index];
    if (data[0] == kCommandStart) {
        std::memcpy(channel.timing.data(), data + 2, 4);
        if (!m_internalLoop && !joinBusLocked(index)) {
            m_lastError = kErrorNotConnected;
            return false;
        }
        channel.running = true;
    } else if (data[0] == kCommandStop) {
        leaveBusLocked(index);
        channel.running = false;
    }
    return true;
}

// The channel's CAN side joins the bus at its bit rate; false when the bus cannot be joined.
bool EmulatedAdapter::joinBusLocked(int index)
{
    Channel& channel = m_channels[index];
    canbus::CanBusBridge& bridge = canbus::CanBusBridge::instance();
    if (!channel.busChannel)
        channel.busChannel = bridge.create(index);
    if (!channel.busChannel)
        return false;
    canbus::ChannelSettings settings;
    settings.bitRate = bitRateOfTiming(channel.timing.data());
    bridge.configure(channel.busChannel, settings);
    if (bridge.connect(channel.busChannel))
        return true;
    leaveBusLocked(index);
    return false;
}

// A channel off the bus no longer runs: it has to be started again.
void EmulatedAdapter::leaveBusLocked(int index)
{
    Channel& channel = m_channels[index];
    if (!channel.busChannel)
        return;
    canbus::CanBusBridge::instance().destroy(channel.busChannel);
    channel.busChannel = 0;
    channel.running = false;
}

// Frames go out on the bus, or with the internal loop over the cable to the other channel.
void EmulatedAdapter::acceptFramesLocked(int channel, const uint8_t* packet, uint32_t size)
{
    if (size != kPacketSize || !m_channels[channel].running)
        return;
    const uint32_t count = std::min<uint32_t>(packet[0], kFramesPerPacketMax);
    for (uint32_t i = 0; i < count; ++i) {
        AdapterFrame frame;
        std::memcpy(&frame, packet + 1 + i * sizeof(AdapterFrame), sizeof frame);
        if (m_internalLoop)
            deliverLocked(1 - channel, frame);
        else if (m_channels[channel].busChannel)
            canbus::CanBusBridge::instance().transmit(m_channels[channel].busChannel, toBusFrame(frame));
    }
}

void EmulatedAdapter::deliverLocked(int channel, const AdapterFrame& frame)
{
    Channel& target = m_channels[channel];
    if (!target.running)
        return;
    if (target.received.size() >= kReceiveQueueCapacity) {
        ++m_dropped;
        return;
    }
    target.received.push_back(frame);
}

bool EmulatedAdapter::closePath()
{
    std::lock_guard guard(m_lock);
    if (!m_pathHandleHeld)
        return true;
    if (!m_pathOpen) {
        m_lastError = kErrorInvalidHandle;
        return false;
    }
    if (failsLocked(Step::Close))
        return false;
    m_pathOpen = m_pathHandleHeld = false;
    leaveBusLocked(0);
    leaveBusLocked(1);
    return true;
}

bool EmulatedAdapter::usbInitialized() const
{
    std::lock_guard guard(m_lock);
    return m_usbHandleHeld;
}

bool EmulatedAdapter::freeUsb()
{
    std::lock_guard guard(m_lock);
    if (!m_usbInitialized) {
        m_lastError = kErrorInvalidHandle;
        return false;
    }
    if (failsLocked(Step::FreeUsb))
        return false;
    m_usbInitialized = m_usbHandleHeld = false;
    return true;
}

void EmulatedAdapter::forgetHandles()
{
    std::lock_guard guard(m_lock);
    m_pathOpen = m_pathHandleHeld = false;
    m_usbInitialized = m_usbHandleHeld = false;
    m_openIndex = -1;
    leaveBusLocked(0);
    leaveBusLocked(1);
}

long EmulatedAdapter::lastError() const
{
    std::lock_guard guard(m_lock);
    return m_lastError;
}

std::string EmulatedAdapter::errorMessage(long code) const
{
    switch (code) {
    case kErrorFileNotFound:
        return "The system cannot find the file specified.";
    case kErrorInvalidHandle:
        return "The handle is invalid.";
    case kErrorNotConnected:
        return "The device is not connected.";
    case kErrorGeneralFailure:
        return "A device attached to the system is not functioning.";
    default:
        return "Unknown error.";
    }
}

EmulatedAdapter& emulatedAdapter()
{
    static EmulatedAdapter adapter;
    return adapter;
}

namespace {
std::atomic<UsbTransport*> replacementTransport{nullptr};
}

void setTransport(UsbTransport* transport)
{
    replacementTransport = transport;
}

UsbTransport& platformTransport()
{
    UsbTransport* replacement = replacementTransport;
    return replacement ? *replacement : emulatedAdapter();
}

} // namespace tvusb
