#pragma once
// The loop shared by CanSending and CanFrameCommit: one frame every period ms (at once for
// period 0), count times (count 0: until stopped). A frame that sendOnce refuses is tried
// again one period later and not counted.

#include "canbench/frames/canrecords.h"
#include "canbench/sending/sendclock.h"

#include <QThread>

#include <mutex>

class PeriodicSender : public QThread {
    Q_OBJECT

public:
    ~PeriodicSender() override;

    // Settings may be rewritten while the loop runs; the next pass takes them.
    void setFrame(const VCI_CAN_OBJ& frame);
    void setChannel(int channel);
    void setCountAndPeriod(int count, int periodMs);

    // Sets the running flag and starts a fresh loop with the current settings.
    void start();
    // Clears the running flag; the loop ends at once.
    void stop();
    bool isSending() const { return m_control.isRunning(); }
    // The stretch before each send instant that the loop polls (sendclock.h).
    int64_t pollStretchNs() const { return m_control.pollStretchNs(); }

signals:
    void sendFinished();
    void sendOne();

protected:
    explicit PeriodicSender(QObject* parent);
    // Every subclass calls this first in its destructor: the loop calls into it.
    void stopAndWait();
    // On the loop's thread: true when the frame went out (or counts as sent).
    virtual bool sendOnce(const VCI_CAN_OBJ& frame, int channel) = 0;

    mutable std::mutex m_settingsLock;

private:
    void run() override;
    bool countDown();

    SendLoopControl m_control;
    VCI_CAN_OBJ m_frame{};
    int m_channel = 0;
    int m_count = 1;
    int m_periodMs = 100;
};
