#pragma once
// A CAN FD family adapter (ControlCANFD.dll): opening, configuring, transmitting and
// closing, and the thread that receives from both channels.

#include "canbench/device/receivehandoff.h"
#include "canbench/device/vendorcanlibrary.h"
#include "canbench/frames/canrecords.h"
#include "canbench/frames/frametime.h"

#include <QList>
#include <QThread>

#include <atomic>

class VexCanFD : public QThread {
    Q_OBJECT

public:
    static constexpr int kBatchCapacity = 2500;

    explicit VexCanFD(QObject* parent = nullptr);
    ~VexCanFD() override;

    bool openDevice(uint deviceType, uint deviceIndex, uint reserved);
    bool setFdStandard(uint value);
    bool setBaudRates(uint arbitrationRate, uint dataRate);
    bool initChannels(uint8_t mode);
    bool startChannels();
    // Thread-safe: the sending threads call these.
    bool transmit(const CanTransmitData& frame, int channel);
    bool transmitFd(const CanFdTransmitData& frame, int channel);
    // Stops the receive thread and waits for it, then closes the device: no receive call
    // is in flight when the handles go.
    void closeDevice();
    bool isOpen() const { return m_device != 0; }

    // Bounds the frames handed to the receiver and not yet taken (framesTaken): a batch that
    // would pass the bound is dropped and counted instead of piling up behind a receiver
    // that cannot keep up. 0, the default, means no bound.
    void setHandOffLimit(int frames) { m_handOff.setLimit(frames); }
    void framesTaken(int count) { m_handOff.taken(count); }
    quint64 droppedFrames() const { return m_handOff.dropped(); }

signals:
    // Each batch is a copy that the receiver owns, gathered over a few passes; each
    // record's time stamp holds the frame's time (frametime.h), mapped from the adapter's.
    void recvedCANData(QList<ZCAN_Receive_Data> recvCANData, uint channel);
    void recvedCANFDData(QList<ZCAN_ReceiveFD_Data> recvCANFDData, uint channel);

protected:
    void run() override;

private:
    bool setProperty(const char* path, uint value);
    CanHandle channelHandle(int channel) const { return m_channels[channel ? 1 : 0]; }
    void releaseDevice();
    template <typename Record>
    void gather(QList<Record>& batch, Record* frames, uint32_t count, int stream);
    void handOver();

    std::atomic<bool> m_stopRequested{false};
    std::atomic<CanHandle> m_device{0};
    std::atomic<CanHandle> m_channels[2] = {};
    std::atomic<CanHandle> m_property{0};
    CanFdChannelConfig m_initConfig{};
    ReceiveHandOff m_handOff;
    // The receive thread's: its adapter clock and the batches it gathers, per channel.
    AdapterClock m_clock;
    QList<ZCAN_Receive_Data> m_classicBatches[2];
    QList<ZCAN_ReceiveFD_Data> m_fdBatches[2];
};
