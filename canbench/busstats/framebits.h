#pragma once
// How long a frame occupies the bus: its bits as sent on the wire, counted on the frame's
// own bit stream.
//
// Classic CAN: SOF, arbitration (with SRR and IDE for an extended identifier), control,
// data and the CRC-15 computed over them, with a stuff bit after every five equal bits
// (stuff bits count toward the next five, and one is due after the CRC's last bit too);
// then CRC delimiter, ACK slot and delimiter, end of frame and intermission (13 bits).
//
// CAN FD: dynamic stuff bits from SOF to the end of the data field. A stuff bit due after
// the data field's last bit is not sent: the fixed stuff bit that opens the CRC field
// stands in for it. Then the stuff count (3 bits and parity), the CRC-17 (up to 16 data
// bytes) or CRC-21 sequence, a fixed stuff bit before the stuff count and after every
// fourth bit of stuff count and CRC (6 or 7 in all), the CRC delimiter, and the 12 bits of
// ACK, end of frame and intermission. With BRS, the bits from ESI to the CRC delimiter
// (and the stuff bits among them) go at the data bit rate. The ESI bit is taken as sent by
// an error-active node (dominant).

#include "canbench/frames/canrecords.h"

#include <cstdint>

struct FrameBits {
    int nominal = 0; // bits at the nominal bit rate
    int data = 0;    // bits at the data bit rate: the data phase of a CAN FD frame with BRS
    int stuff = 0;   // stuff bits among them, dynamic and fixed

    int total() const { return nominal + data; }
};

struct BusBitRates {
    int64_t nominal = 500000; // bit/s
    int64_t data = 2000000;   // bit/s, the data phase of CAN FD frames with BRS
};

// The frame as its protocol says: a classic frame (remote or data, at most 8 bytes), or a
// CAN FD frame (never remote) whose length is rounded up to a CAN FD length, the added
// bytes sent as zeros.
FrameBits frameBits(const CanDisplayFrame& frame);

// Nanoseconds the frame occupies the bus, intermission included; 0 for a rate below 1.
int64_t frameDurationNs(const CanDisplayFrame& frame, const BusBitRates& rates);

// The classic CAN CRC-15 (polynomial 0x4599, initial value 0) of bits[0..count), one bit
// (0 or 1) per byte, in the order they are sent.
uint16_t canCrc15(const uint8_t* bits, int count);
