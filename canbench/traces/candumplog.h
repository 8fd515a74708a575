#pragma once
// candump log files, as "candump -L" of can-utils writes them and python-can reads them:
//   (1700000000.123456) can0 123#DEADBEEF R
// CAN FD frames as "123##<flags>DATA" (flags: 1 bit rate switch, 2 error state), remote
// frames as "123#R" with their length when not 0 ("123#R4"), extended identifiers with 8
// hex digits. The last field, R or T, says received or sent: python-can and can-utils
// since 2021 read it, and it may be absent.

#include "canbench/traces/linetracesource.h"
#include "canbench/traces/traceformat.h"

class CandumpLogFormatter : public TraceFormatter {
public:
    QByteArray begin(int64_t firstFrameUs) override;
    void append(const CanDisplayFrame& frame, QByteArray& out) override;
    QByteArray end() override;
};

// Channel 0 is interface can0, channel 1 can1; any interface whose name ends in 0 or 1
// (vcan0, slcan1) reads as that channel. Lines of other interfaces, and error frames, are
// skipped.
class CandumpLineReader : public TraceLineReader {
public:
    TraceLine read(QByteArrayView line, CanDisplayFrame& frame) override;
};
