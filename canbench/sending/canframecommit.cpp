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

bool CanFrameCommit::sendOnce(const VCI_CAN_OBJ& frame, int channel)
{
    SingleCanSending::instance()->addFrame(frame, channel);
    return true;
}
