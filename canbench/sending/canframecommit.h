#pragma once
// Hands one frame to the SingleCanSending queue, count times, every period ms: the sender
// of one row of the DBC workspace or the multi-frame sender. A frame that the queue drops
// still counts.

#include "canbench/sending/periodicsender.h"

class CanFrameCommit : public PeriodicSender {
    Q_OBJECT

public:
    explicit CanFrameCommit(QObject* parent = nullptr);
    ~CanFrameCommit() override;

protected:
    bool sendOnce(const VCI_CAN_OBJ& frame, int channel) override;
};
