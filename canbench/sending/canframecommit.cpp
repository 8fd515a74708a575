#include "canbench/sending/canframecommit.h"

#include "canbench/sending/singlecansending.h"

CanFrameCommit::CanFrameCommit(QObject* parent)
    : PeriodicSender(parent)
{
}

CanFrameCommit::~CanFrameCommit()
{
    stopAndWait();
}

void CanFrameCommit::setFdFrame(const std::optional<CanFdTransmitData>& frame)
{
    std::lock_guard guard(m_settingsLock);
    m_fdFrame = frame;
}

bool CanFrameCommit::sendOnce(const VCI_CAN_OBJ& frame, int channel)
{
    std::optional<CanFdTransmitData> fdFrame;
    {
        std::lock_guard guard(m_settingsLock);
        fdFrame = m_fdFrame;
    }
    if (fdFrame)
        SingleCanSending::instance()->addFdFrame(*fdFrame, channel);
    else
        SingleCanSending::instance()->addFrame(frame, channel);
    return true;
}
