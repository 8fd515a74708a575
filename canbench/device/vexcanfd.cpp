#include "canbench/device/vexcanfd.h"
#include "devicelog.h"

#include "canbench/frames/framemetatypes.h"
#include "canbench/frames/threadend.h"

#include <algorithm>
#include <utility>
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

// The adapter's time stamps become frame times; a batch that the bound refuses is dropped.
template <typename Record>
void VexCanFD::gather(QList<Record>& batch, Record* frames, uint32_t count, int stream)
{
    for (uint32_t i = 0; i < count; ++i)
        frames[i].timeStamp = uint64_t(m_clock.toFrameTime(stream, frames[i].timeStamp));
    if (!m_handOff.admit(int(count)))
        return;
    batch.append(QList<Record>(frames, frames + count));
    m_handOff.noteGathered(frameClockNowUs());
}

void VexCanFD::handOver()
{
    for (uint channel = 0; channel < 2; ++channel) {
        if (!m_classicBatches[channel].isEmpty())
            emit recvedCANData(std::exchange(m_classicBatches[channel], {}), channel);
        if (!m_fdBatches[channel].isEmpty())
            emit recvedCANFDData(std::exchange(m_fdBatches[channel], {}), channel);
    }
    m_handOff.handedOver();
}

void VexCanFD::run()
{
    VendorCanLibrary& library = vendorCanLibrary();
    std::vector<ZCAN_Receive_Data> classic(kBatchCapacity);
    std::vector<ZCAN_ReceiveFD_Data> fd(kBatchCapacity);
    m_clock.reset();

    while (!m_stopRequested && m_device) {
        bool batchFull = false;
        for (uint channel = 0; channel < 2; ++channel) {
            const CanHandle handle = m_channels[channel];
            if (const uint32_t pending = library.fdPendingFrames(handle, PendingKind::Classic)) {
                const uint32_t wanted = std::min<uint32_t>(pending, kBatchCapacity);
                const uint32_t count =
                    std::min(library.fdReceive(handle, classic.data(), wanted, kReceiveWaitMs), wanted);
                gather(m_classicBatches[channel], classic.data(), count, int(channel) * 2);
                batchFull |= m_classicBatches[channel].size() >= kBatchCapacity;
            }
            if (const uint32_t pending = library.fdPendingFrames(handle, PendingKind::Fd)) {
                const uint32_t wanted = std::min<uint32_t>(pending, kBatchCapacity);
                const uint32_t count = std::min(library.fdReceiveFd(handle, fd.data(), wanted, kReceiveWaitMs), wanted);
                gather(m_fdBatches[channel], fd.data(), count, int(channel) * 2 + 1);
                batchFull |= m_fdBatches[channel].size() >= kBatchCapacity;
            }
        }
        if (m_handOff.due(frameClockNowUs(), batchFull))
            handOver();
        msleep(ReceiveHandOff::kPassPauseMs);
    }
    handOver();
    qCDebug(lcDevice) << "closeDevice";
    releaseDevice();
    m_stopRequested = false;
}
