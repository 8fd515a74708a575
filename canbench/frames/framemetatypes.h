#pragma once
// The frame records that travel through queued signals between threads.

#include "canbench/frames/canrecords.h"

#include <QList>
#include <QMetaType>

#include <memory>
#include <vector>

// Every frame of one display pass, received and sent, in the order of their times; shared
// read-only by whatever takes every frame (statistics, plots, a log file's writer thread).
using BusFrames = std::shared_ptr<const std::vector<CanDisplayFrame>>;

Q_DECLARE_METATYPE(VCI_CAN_OBJ)
Q_DECLARE_METATYPE(ZCAN_Receive_Data)
Q_DECLARE_METATYPE(ZCAN_ReceiveFD_Data)
Q_DECLARE_METATYPE(CanDisplayFrame)
Q_DECLARE_METATYPE(CanFdTransmitData)
Q_DECLARE_METATYPE(BusFrames)

// Registers them, "VCI_CAN_OBJ" under that name; safe to call more than once.
void registerFrameMetaTypes();
