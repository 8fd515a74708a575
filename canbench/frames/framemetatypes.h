#pragma once
// The frame records that travel through queued signals between threads.

#include "canbench/frames/canrecords.h"

#include <QList>
#include <QMetaType>

Q_DECLARE_METATYPE(VCI_CAN_OBJ)
Q_DECLARE_METATYPE(ZCAN_Receive_Data)
Q_DECLARE_METATYPE(ZCAN_ReceiveFD_Data)
Q_DECLARE_METATYPE(CanDisplayFrame)
Q_DECLARE_METATYPE(CanFdTransmitData)

// Registers them, "VCI_CAN_OBJ" under that name; safe to call more than once.
void registerFrameMetaTypes();
