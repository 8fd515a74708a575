#include "canbench/frames/framemetatypes.h"

void registerFrameMetaTypes()
{
    qRegisterMetaType<VCI_CAN_OBJ>("VCI_CAN_OBJ");
    qRegisterMetaType<ZCAN_Receive_Data>();
    qRegisterMetaType<ZCAN_ReceiveFD_Data>();
    qRegisterMetaType<CanFdTransmitData>();
    qRegisterMetaType<QList<ZCAN_Receive_Data>>();
    qRegisterMetaType<QList<ZCAN_ReceiveFD_Data>>();
    qRegisterMetaType<QList<CanDisplayFrame>>();
    qRegisterMetaType<BusFrames>();
}
