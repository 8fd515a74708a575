#pragma once
// Pieces that the trace formats share: hex and decimal fields, whitespace-separated
// tokens, and the data lengths that a frame can have on the bus.

#include "canbench/frames/canrecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <optional>

// The data length that goes on the bus: at most 8 for a classic frame, and for CAN FD the
// next length that a length code names (a frame of 10 bytes is sent padded to 12). Remote
// frames carry no data.
int busDataLength(const CanDisplayFrame& frame);
// The length code (0..15) of a CAN FD data length, rounded up to the next one that exists.
int fdLengthCode(int length);
// The data length of a length code (0..15).
int fdCodeLength(int code);
bool isFdDataLength(int length);

// The time rounded down to whole milliseconds (also before 1970): the start that the ASC and
// BLF headers can hold.
int64_t wholeMillisecondsUs(int64_t timeUs);

// Uppercase hex, padded with zeros to at least digits.
void appendHex(QByteArray& out, uint32_t value, int digits);
void appendByteHex(QByteArray& out, uint8_t value);
// Zero-padded decimal of at least digits.
void appendDecimal(QByteArray& out, uint64_t value, int digits = 1);

int hexDigitValue(char c);
// The whole field read as hex of 1..maxDigits digits.
std::optional<uint32_t> readHex(QByteArrayView field, int maxDigits);
// The whole field read as decimal of 1..maxDigits digits.
std::optional<uint64_t> readDecimal(QByteArrayView field, int maxDigits);
// The latest frame time that the readers give (in the year 2286), the most that a candump
// log's ten digits of seconds hold; sums of times below it never overflow.
constexpr int64_t kLatestTraceTimeUs = 9999999999999999;

// A time "seconds.fraction" in microseconds (fraction of 1..9 digits, beyond the sixth
// dropped); seconds of at most 10 digits, as candump writes them.
std::optional<int64_t> readSecondsUs(QByteArrayView field);

// Fields separated by blanks or tabs, the line's end dropped.
QList<QByteArrayView> splitFields(QByteArrayView line);
