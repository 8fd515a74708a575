#pragma once
// The device operations of the CAN panel, by adapter family: open (can_open), configure
// and start (can_start), the poll of the polled families and the close (can_close). The
// panel owns one and shows the results; nothing here touches a widget. Frames come from
// receive threads: VexCanFD's for the CAN FD family, the polled receiver's for the others.

#include "canbench/device/candevicetype.h"
#include "canbench/device/cantransmit.h"
#include "canbench/frames/canrecords.h"

#include <functional>
#include <memory>
#include <vector>

class PolledReceiver;
class VexCanFD;

// The bit rates, in bit/s, that start() chooses by index; an index outside takes the last.
uint32_t nominalBitRate(int baudIndex);
uint32_t dataBitRate(int dataRateIndex);

class CanConnection {
public:
    // Receives one polled frame and its channel (0 or 1).
    using FrameSink = std::function<void(const VCI_CAN_OBJ& frame, int channel)>;

    CanConnection();
    ~CanConnection();
    CanConnection(const CanConnection&) = delete;
    CanConnection& operator=(const CanConnection&) = delete;

    // 1 opened, 0 failed. The family and index are kept for the later calls.
    int open(CanDeviceType type, int deviceIndex);
    // Bit-rate index 0..5 ("125Kbps".."1Mbps") and, for CAN FD, data-rate index 0..5
    // ("500Kbps".."5Mbps"). 1 started, 0 failed; a failed start closes the device again,
    // so that the next open starts afresh.
    int start(int baudIndex, int dataRateIndex);
    // False when the library reported a failure; the connection is closed either way.
    bool close();
    bool isOpen() const { return m_open; }

    // True for the families whose library is polled (USB-CAN2 and WCAN-1).
    bool isPolled() const;
    // One poll pass: hands every received frame, channel 0 first, to the sink. The polled
    // receiver calls it on its thread.
    void poll(const FrameSink& sink);
    // For the polled families, once started: starts the polled receiver. The close stops it
    // before the device closes.
    void startReceiving();

    CanDeviceType deviceType() const { return m_type; }
    int deviceIndex() const { return m_deviceIndex; }
    // What the sending threads transmit through.
    CanTarget target() const;
    // Both created with the connection and kept for its lifetime.
    VexCanFD* vexCanFD() const { return m_vexCanFD.get(); }
    PolledReceiver* polledReceiver() const { return m_polledReceiver.get(); }

private:
    int openCanFd();
    int openUsbCan2();
    int openWcan1();
    bool startCanFd(int baudIndex, int dataRateIndex);
    bool startUsbCan2(int baudIndex);
    bool startWcan1(int baudIndex);

    CanDeviceType m_type = CanDeviceType::UsbCan2;
    int m_deviceIndex = 0;
    bool m_open = false;
    std::unique_ptr<VexCanFD> m_vexCanFD;
    std::vector<VCI_CAN_OBJ> m_pollBuffer;
    std::unique_ptr<PolledReceiver> m_polledReceiver;
};
