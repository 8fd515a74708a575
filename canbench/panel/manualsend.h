#pragma once
// Building the frame of the panel's send group from what its controls say.

#include "canbench/frames/canrecords.h"

#include <QString>

struct ManualSendInput {
    QString identifierText;   // hexadecimal
    bool standard = true;     // frame format "标准帧"
    bool dataFrame = true;    // frame type "数据帧"
    QString dataText;
};

// The identifier as typed, read as hexadecimal; empty or unreadable text gives 0.
quint32 readSendIdentifier(const QString& text);

// The send count or period as typed, a decimal number. Empty or unreadable text gives 0;
// a number too large for an int gives the largest int, never 0 (a count of 0 sends until
// stopped, a period of 0 as fast as the adapter takes frames).
int readSendNumber(const QString& text);

// The warning for an identifier outside its format's range, or an empty text.
QString identifierRangeWarning(quint32 identifier, bool standard);

// USB-CAN2 and WCAN-1: a classic record of at most 8 data bytes; remote frames carry none.
VCI_CAN_OBJ buildClassicSendFrame(const ManualSendInput& input);

// CAN FD family: the data is padded with zeros (or cut) to length bytes.
CanFdTransmitData buildFdSendFrame(const ManualSendInput& input, int length, bool bitRateSwitch);
CanTransmitData buildFdFamilyClassicFrame(const ManualSendInput& input, int length);
