#include "canbench/device/vexcanfd.h"
#include "devicelog.h"

#include "canbench/frames/framemetatypes.h"
#include "canbench/frames/threadend.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kReceiveWaitMs = 50;

} // namespace

VexCanFD::VexCanFD(QObject* parent)
    : QThread(parent)
{
    registerFrameMetaTypes();
}

VexCanFD::~VexCanFD()
{
    closeDevice();
}

bool VexCanFD::openDevice(uint deviceType, uint deviceIndex, uint reserved)
{
    if (m_device) {
        qCDebug(lcDevice) << "m_dev opened";
        return false;
    }
    VendorCanLibrary& library = vendorCanLibrary();
    const CanHandle device = library.fdOpenDevice(deviceType, deviceIndex, reserved);
    if (!device) {
        qCDebug(lcDevice) << "m_dev error";
        return false;
    }
    const CanHandle property = library.fdGetProperty(device);
    if (!property) {
        qCDebug(lcDevice) << "devPtr error";
        library.fdCloseDevice(device);
        return false;
    }
    m_property = property;
    m_device = device;
    return true;
}

bool VexCanFD::setProperty(const char* path, uint value)
{
    return vendorCanLibrary().fdSetProperty(m_property, path, QByteArray::number(value).constData()) == 1;
}

bool VexCanFD::setFdStandard(uint value)
{
    return setProperty("0/canfd_standard", value) && setProperty("1/canfd_standard", value);
}

bool VexCanFD::setBaudRates(uint arbitrationRate, uint dataRate)
{
    return setProperty("0/canfd_abit_baud_rate", arbitrationRate)
        && setProperty("1/canfd_abit_baud_rate", arbitrationRate) && setProperty("0/canfd_dbit_baud_rate", dataRate)
        && setProperty("1/canfd_dbit_baud_rate", dataRate);
}

bool VexCanFD::initChannels(uint8_t mode)
{
    m_initConfig.mode = mode;
    m_initConfig.type = 1;
    VendorCanLibrary& library = vendorCanLibrary();
    m_channels[0] = library.fdInitChannel(m_device, 0, &m_initConfig);
    m_channels[1] = library.fdInitChannel(m_device, 1, &m_initConfig);
    return m_channels[0] && m_channels[1];
}

bool VexCanFD::startChannels()
{
    VendorCanLibrary& library = vendorCanLibrary();
    return library.fdStartChannel(m_channels[0]) == 1 && library.fdStartChannel(m_channels[1]) == 1;
}

// A channel that is not initialised has no handle: nothing goes to the library then.
bool VexCanFD::transmit(const CanTransmitData& frame, int channel)
{
    const CanHandle handle = channelHandle(channel);
    return handle && vendorCanLibrary().fdTransmit(handle, &frame, 1) != 0;
}

bool VexCanFD::transmitFd(const CanFdTransmitData& frame, int channel)
{
    const CanHandle handle = channelHandle(channel);
    return handle && vendorCanLibrary().fdTransmitFd(handle, &frame, 1) != 0;
}

void VexCanFD::closeDevice()
{
    m_stopRequested = true;
    if (QThread::currentThread() != this) {
        wait();
        acceptThreadEnd(this);
    }
    releaseDevice();
    m_stopRequested = false;
    markThreadEnd(this);
}

void VexCanFD::releaseDevice()
{
    const CanHandle device = m_device.exchange(0);
    if (!device)
        return;
    VendorCanLibrary& library = vendorCanLibrary();
    library.fdReleaseProperty(m_property.exchange(0));
    library.fdCloseDevice(device);
    m_channels[0] = 0;
    m_channels[1] = 0;
}

bool VexCanFD::handOver(int count)
{
    const int limit = m_handOffLimit;
    if (limit > 0 && m_inFlight + count > limit) {
        m_dropped += quint64(count);
        return false;
    }
    m_inFlight += count;
    return true;
}

void VexCanFD::run()
{
    VendorCanLibrary& library = vendorCanLibrary();
    std::vector<ZCAN_Receive_Data> classic(kBatchCapacity);
    std::vector<ZCAN_ReceiveFD_Data> fd(kBatchCapacity);

    while (!m_stopRequested && m_device) {
        for (uint channel = 0; channel < 2; ++channel) {
            const CanHandle handle = m_channels[channel];
            if (const uint32_t pending = library.fdPendingFrames(handle, PendingKind::Classic)) {
                const uint32_t wanted = std::min<uint32_t>(pending, kBatchCapacity);
                const uint32_t count =
                    std::min(library.fdReceive(handle, classic.data(), wanted, kReceiveWaitMs), wanted);
                if (count && handOver(int(count)))
                    emit recvedCANData(QList<ZCAN_Receive_Data>(classic.begin(), classic.begin() + count), channel);
            }
            if (const uint32_t pending = library.fdPendingFrames(handle, PendingKind::Fd)) {
                const uint32_t wanted = std::min<uint32_t>(pending, kBatchCapacity);
                const uint32_t count = std::min(library.fdReceiveFd(handle, fd.data(), wanted, kReceiveWaitMs), wanted);
                if (count && handOver(int(count)))
                    emit recvedCANFDData(QList<ZCAN_ReceiveFD_Data>(fd.begin(), fd.begin() + count), channel);
            }
        }
        msleep(1);
    }
    qCDebug(lcDevice) << "closeDevice";
    releaseDevice();
    m_stopRequested = false;
}
