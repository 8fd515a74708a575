#pragma once
// Hands one frame to the SingleCanSending queue, count times, every period ms: the sender
// of one row of the DBC workspace or the multi-frame sender. A frame that the queue drops
// still counts.

#include "canbench/sending/periodicsender.h"

#include <optional>

class CanFrameCommit : public PeriodicSender {
    Q_OBJECT

public:
    explicit CanFrameCommit(QObject* parent = nullptr);
    ~CanFrameCommit() override;

    // With a CAN FD frame set, that frame is sent instead of the classic one.
    void setFdFrame(const std::optional<CanFdTransmitData>& frame);

protected:
    bool sendOnce(const VCI_CAN_OBJ& frame, int channel) override;

private:
    std::optional<CanFdTransmitData> m_fdFrame;
};
