#include "canbench/device/canconnection.h"
#include "devicelog.h"

#include "canbench/device/polledreceiver.h"
#include "canbench/device/vendorcanlibrary.h"
#include "canbench/device/vexcanfd.h"
#include "canbench/frames/frameconversions.h"

#include "tvusbcan.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kPollCapacity = 2500;
constexpr int kUsbCan2WaitMs = 100;
constexpr int kWcan1Capacity = 64;

constexpr uint kArbitrationRates[] = {125000, 250000, 400000, 500000, 800000, 1000000};
constexpr uint kDataRates[] = {500000, 800000, 1000000, 2000000, 4000000, 5000000};

// USB-CAN2 timing registers per bit-rate index; 400k has no entry of its own and runs at 500k.
constexpr uint8_t kUsbCan2Timings[][2] = {{0x03, 0x1C}, {0x01, 0x1C}, {0x00, 0x1C},
                                          {0x00, 0x1C}, {0x00, 0x16}, {0x00, 0x14}};

// WCAN-1 timing blocks per bit-rate index; 400k and 800k run at 500k.
constexpr uint8_t kWcan1Timings[][4] = {{0x2A, 0x06, 0x01, 0x01}, {0x15, 0x06, 0x01, 0x01}, {0x0E, 0x04, 0x01, 0x01},
                                        {0x0E, 0x04, 0x01, 0x01}, {0x0E, 0x04, 0x01, 0x01}, {0x02, 0x0F, 0x05, 0x03}};

// An index outside a table takes its last entry.
template <typename T, size_t N>
const T& entry(const T (&table)[N], int index)
{
    return table[index >= 0 && size_t(index) < N ? size_t(index) : N - 1];
}

} // namespace

uint32_t nominalBitRate(int baudIndex)
{
    return entry(kArbitrationRates, baudIndex);
}

uint32_t dataBitRate(int dataRateIndex)
{
    return entry(kDataRates, dataRateIndex);
}

CanConnection::CanConnection()
    : m_vexCanFD(std::make_unique<VexCanFD>())
    , m_pollBuffer(kPollCapacity)
    , m_polledReceiver(std::make_unique<PolledReceiver>(*this))
{
}

CanConnection::~CanConnection()
{
    if (m_open)
        close();
    m_polledReceiver->stopReceiving();
}

int CanConnection::open(CanDeviceType type, int deviceIndex)
{
    m_type = type;
    m_deviceIndex = deviceIndex;
    int opened = 0;
    switch (type) {
    case CanDeviceType::CanFd:
        opened = openCanFd();
        break;
    case CanDeviceType::UsbCan2:
        opened = openUsbCan2();
        break;
    case CanDeviceType::Wcan1:
        opened = openWcan1();
        break;
    }
    if (!opened)
        return 0;
    m_open = true;
    qCDebug(lcDevice) << "open device success!";
    return 1;
}

// A device whose standard cannot be set is closed again: left open, every later open
// would fail with "m_dev opened".
int CanConnection::openCanFd()
{
    if (!m_vexCanFD->openDevice(kCanFdDeviceType, uint(m_deviceIndex), 0))
        return 0;
    if (m_vexCanFD->setFdStandard(0))
        return 1;
    m_vexCanFD->closeDevice();
    return 0;
}

int CanConnection::openUsbCan2()
{
    if (vendorCanLibrary().openDevice(kUsbCan2DeviceType, uint32_t(m_deviceIndex), 0) == 1)
        return 1;
    qCDebug(lcDevice) << "open device error!";
    return 0;
}

// The first adapter found is always used: the panel's device index is not passed.
int CanConnection::openWcan1()
{
    const int result = zcan_open(0);
    if (result == 0)
        return 1;
    qDebug("open device error! errcode:%d", result);
    return 0;
}

int CanConnection::start(int baudIndex, int dataRateIndex)
{
    if (!m_open)
        return 0;
    bool started = false;
    switch (m_type) {
    case CanDeviceType::CanFd:
        started = startCanFd(baudIndex, dataRateIndex);
        break;
    case CanDeviceType::UsbCan2:
        started = startUsbCan2(baudIndex);
        break;
    case CanDeviceType::Wcan1:
        started = startWcan1(baudIndex);
        break;
    }
    if (!started) {
        m_open = false;
        return 0;
    }
    qCDebug(lcDevice) << "Start CAN ok";
    return 1;
}

bool CanConnection::startCanFd(int baudIndex, int dataRateIndex)
{
    VexCanFD& device = *m_vexCanFD;
    if (!device.setBaudRates(nominalBitRate(baudIndex), dataBitRate(dataRateIndex)) || !device.initChannels(0)
        || !device.startChannels()) {
        device.closeDevice();
        return false;
    }
    device.start();
    return true;
}

bool CanConnection::startUsbCan2(int baudIndex)
{
    VendorCanLibrary& library = vendorCanLibrary();
    const uint32_t index = uint32_t(m_deviceIndex);
    const auto& timing = entry(kUsbCan2Timings, baudIndex);
    const VCI_INIT_CONFIG config{0, 0xFFFFFFFF, 0, 0, timing[0], timing[1], 0};
    const bool initialised0 = library.initCan(kUsbCan2DeviceType, index, 0, &config) == 1;
    const bool initialised1 = library.initCan(kUsbCan2DeviceType, index, 1, &config) == 1;
    if (!initialised0 || !initialised1) {
        qCDebug(lcDevice) << "init CAN error";
        library.closeDevice(kUsbCan2DeviceType, index);
        return false;
    }
    const bool started0 = library.startCan(kUsbCan2DeviceType, index, 0) == 1;
    const bool started1 = library.startCan(kUsbCan2DeviceType, index, 1) == 1;
    if (!started0 || !started1) {
        qCDebug(lcDevice) << "Start CAN error";
        library.closeDevice(kUsbCan2DeviceType, index);
        return false;
    }
    return true;
}

bool CanConnection::startWcan1(int baudIndex)
{
    const uint8_t* timing = entry(kWcan1Timings, baudIndex);
    const int result1 = zcan_start(1, timing);
    const int result2 = zcan_start(2, timing);
    if (result1 < 0 || result2 < 0) {
        qDebug("Start CAN error: %d %d", result1, result2);
        zcan_close();
        return false;
    }
    return true;
}

void CanConnection::startReceiving()
{
    if (m_open && isPolled())
        m_polledReceiver->startReceiving();
}

bool CanConnection::close()
{
    m_polledReceiver->stopReceiving();
    m_open = false;
    switch (m_type) {
    case CanDeviceType::CanFd:
        m_vexCanFD->closeDevice();
        return true;
    case CanDeviceType::UsbCan2: {
        VendorCanLibrary& library = vendorCanLibrary();
        const uint32_t index = uint32_t(m_deviceIndex);
        library.resetCan(kUsbCan2DeviceType, index, 0);
        library.resetCan(kUsbCan2DeviceType, index, 1);
        return library.closeDevice(kUsbCan2DeviceType, index) == 1;
    }
    case CanDeviceType::Wcan1:
        return zcan_close() >= 0;
    }
    return false;
}

bool CanConnection::isPolled() const
{
    return m_type != CanDeviceType::CanFd;
}

void CanConnection::poll(const FrameSink& sink)
{
    if (!m_open)
        return;
    if (m_type == CanDeviceType::UsbCan2) {
        VendorCanLibrary& library = vendorCanLibrary();
        for (int channel = 0; channel < 2; ++channel) {
            const int received = library.receive(kUsbCan2DeviceType, uint32_t(m_deviceIndex), uint32_t(channel),
                                                 m_pollBuffer.data(), kPollCapacity, kUsbCan2WaitMs);
            for (int i = 0; i < std::min(received, kPollCapacity); ++i)
                sink(m_pollBuffer[size_t(i)], channel);
        }
    } else if (m_type == CanDeviceType::Wcan1) {
        // The adapter may report more frames than the buffer holds; the stored ones count.
        AdapterFrame frames[kWcan1Capacity];
        for (int channel = 0; channel < 2; ++channel) {
            const int received = zcan_receive(uint8_t(channel + 1), frames, kWcan1Capacity);
            for (int i = 0; i < std::min(received, kWcan1Capacity); ++i)
                sink(toCanObj(frames[i]), channel);
        }
    }
}

CanTarget CanConnection::target() const
{
    return {m_type, m_deviceIndex, m_vexCanFD.get()};
}
