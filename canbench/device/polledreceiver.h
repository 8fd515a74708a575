#pragma once
// The receive thread of the families whose library is polled (USB-CAN2, WCAN-1): it runs
// the connection's poll pass after pass, so that no device call waits on the GUI thread,
// and hands the frames over in batches that the receiver owns, each frame with its own time
// (frametime.h): the adapter's where a frame carries it, else the moment it was taken.

#include "canbench/device/receivehandoff.h"
#include "canbench/frames/canrecords.h"
#include "canbench/frames/frametime.h"

#include <QList>
#include <QThread>

#include <atomic>

class CanConnection;

class PolledReceiver : public QThread {
    Q_OBJECT

public:
    static constexpr int kBatchCapacity = 2500;

    explicit PolledReceiver(CanConnection& connection);
    ~PolledReceiver() override;

    void startReceiving();
    // Stops the loop and waits for it: once it returns, no receive call is in flight.
    void stopReceiving();

    // As VexCanFD's: a bound on the frames handed over and not yet taken.
    void setHandOffLimit(int frames) { m_handOff.setLimit(frames); }
    void framesTaken(int count) { m_handOff.taken(count); }
    quint64 droppedFrames() const { return m_handOff.dropped(); }

signals:
    // Received frames of both channels in the order taken.
    void framesReceived(QList<CanDisplayFrame> frames);

protected:
    void run() override;

private:
    void take(const VCI_CAN_OBJ& frame, int channel);
    void handOver();

    CanConnection& m_connection;
    std::atomic<bool> m_stopRequested{false};
    ReceiveHandOff m_handOff;
    // The receive thread's.
    AdapterClock m_clock;
    QList<CanDisplayFrame> m_pass;
    QList<CanDisplayFrame> m_batch;
};
