#pragma once
// Conversions between the frame records. Qt-free, like the records themselves.

#include "canbench/frames/canrecords.h"

CanDisplayFrame toDisplayFrame(const ZCAN_Receive_Data& frame, uint8_t channel);
CanDisplayFrame toDisplayFrame(const ZCAN_ReceiveFD_Data& frame, uint8_t channel);
CanDisplayFrame toDisplayFrame(const VCI_CAN_OBJ& frame, uint8_t channel, FrameDirection direction);
CanDisplayFrame toDisplayFrame(const CanFdTransmitData& frame, uint8_t channel, FrameDirection direction);
CanDisplayFrame toDisplayFrame(const CanTransmitData& frame, uint8_t channel, FrameDirection direction);

VCI_CAN_OBJ toCanObj(const AdapterFrame& frame);
AdapterFrame toAdapterFrame(const VCI_CAN_OBJ& frame);
CanTransmitData toTransmitData(const VCI_CAN_OBJ& frame);
// A shown frame back to the records that send it: a classic frame keeps at most 8 bytes.
VCI_CAN_OBJ toCanObj(const CanDisplayFrame& frame);
CanFdTransmitData toFdTransmitData(const CanDisplayFrame& frame);
