#pragma once
// The process's transmit queues, one per channel and at most 100 frames each, drained by
// one thread into the open adapter: at most one frame per channel per pass, passes at
// least 100 us apart (kept with the sending threads' wait, so also where a timed sleep
// lasts a millisecond or more). With both queues empty the thread sleeps until a frame
// comes.

#include "canbench/device/cantransmit.h"
#include "canbench/frames/canrecords.h"
#include "canbench/sending/sendclock.h"
#include "canbench/sending/sentframes.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

class SingleCanSending : public QThread {
    Q_OBJECT

public:
    static constexpr int kQueueCapacity = 100;

    // Created on first use, in the application's thread; ends with the application.
    static SingleCanSending* instance();
    ~SingleCanSending() override;

    void setDevice(CanDeviceType type, int deviceIndex);
    void setVexCanFD(VexCanFD* device);
    // Where each frame sent goes for display, with the time it was handed to the device;
    // releasing it waits for a hand-over in flight.
    void setSentFrames(SentFrames* sentFrames);
    void releaseSentFrames(SentFrames* sentFrames);
    // Sets the running flag and starts the thread (nothing when it already runs).
    void startSending();
    // Clears the running flag and waits for the thread to end: once it returns, no transmit
    // is in flight and none follows, so the device may close. Queued frames stay for the
    // next start.
    void stopSending();
    bool isSending() const { return m_control.isRunning(); }
    // The family of the device set last: only the CAN FD family sends CAN FD frames.
    CanDeviceType deviceType() const { return m_target.get().type; }
    int queuedFrames(int channel) const;

public slots:
    // Any thread. Dropped while not running, and when the channel's queue is full.
    void addFrame(VCI_CAN_OBJ frame, int channel);
    // The same for a CAN FD frame; a device of a classic family drops it when its turn comes.
    void addFdFrame(CanFdTransmitData frame, int channel);

signals:
    void sigSendFrame(VCI_CAN_OBJ frame, int channel);
    void sigSendFdFrame(CanFdTransmitData frame, int channel);

protected:
    void run() override;

private:
    struct QueuedFrame {
        bool canFd = false;
        VCI_CAN_OBJ classic{};
        CanFdTransmitData fd{};
    };
    struct Queue {
        mutable std::mutex lock;
        std::deque<QueuedFrame> frames;
    };

    SingleCanSending();
    void enqueue(const QueuedFrame& frame, int channel);
    bool sendHead(int channel, const CanTarget& target);
    bool queuesEmpty() const;

    Queue m_queues[2];
    SendLoopControl m_control;
    // Held across the emptiness check and the wait, and by addFrame and stopSending when
    // they wake the thread: a frame or a stop in between cannot be missed.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    SharedCanTarget m_target;
    std::mutex m_sentFramesLock;
    SentFrames* m_sentFrames = nullptr;
};
