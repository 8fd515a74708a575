#pragma once
// Packing and unpacking DBC signal values in a frame's data bytes: the eight of a classic
// CAN frame, or up to 64 of a CAN FD frame. Widget-free and allocation-free: the frame
// table unpacks every signal of every received database frame on the GUI thread.

#include <QString>
#include <QtGlobal>

class QCanSignalDescription;

inline constexpr int kClassicFrameBytes = 8;
inline constexpr int kMaxFrameBytes = 64;

// Where a signal's field sits, worked out once from its description. The field is read
// from the eight bytes from byte window on, as one little-endian 64-bit word for Intel
// fields or one big-endian word for Motorola fields: (word >> shift) & mask. A field of
// more than 56 bits that does not start at a byte boundary covers nine bytes: its spill
// bits lie in the byte after the word (the low bits of that byte for Intel, the high
// bits for Motorola).
struct SignalLayout {
    enum class Kind : quint8 { Unsigned, Signed, Float32, Float64, Unsupported };

    quint64 mask = 0;
    double factor = 1.0;
    double offset = 0.0;
    quint8 shift = 0;
    quint8 length = 0;
    quint8 window = 0;
    quint8 spill = 0;
    bool motorola = false;
    Kind kind = Kind::Unsupported;

    // False for a field that runs outside the frame's bytes, is empty or longer than 64
    // bits, or has a format without a bit rule: such a signal is never read or written.
    bool usable() const { return kind != Kind::Unsupported; }
    // The physical value of a raw field value.
    double physical(double raw) const { return offset + factor * raw; }
};

// frameBytes: the length of the frames the signal is read from, 8 to 64.
SignalLayout signalLayout(const QCanSignalDescription& signal, int frameBytes = kClassicFrameBytes);

// Both take the frame's bytes, as many as the layout was made for. Packing an unusable
// signal leaves the bytes as they are and returns false; unpacking one returns false and
// leaves physical alone.
bool packSignalValue(const SignalLayout& layout, double physical, uchar* bytes);
bool unpackSignalValue(const SignalLayout& layout, const uchar* bytes, double* physical);

// The same for the raw field value, before factor and offset: what value tables name.
bool packRawValue(const SignalLayout& layout, double raw, uchar* bytes);
bool unpackRawValue(const SignalLayout& layout, const uchar* bytes, double* raw);

// Number of decimals a signal's values are shown and edited with.
int decimalsForFactor(double factor);

// The text of a value in the display: the number with the factor's decimals.
QString shownValue(double physical, int decimals);

// Value tables: the keys of VAL_ are raw field values. The loader hands negative keys on
// in their unsigned 32-bit form, so a key is read as a signed 32-bit number for a field
// that holds negative values (signed or floating point) and as an unsigned one for an
// unsigned field.
double rawValueOfKey(const SignalLayout& layout, quint32 key);
// The key that names a raw value; false when no key can: a fraction, or beyond what a key
// of this field can hold.
bool valueTableKey(const SignalLayout& layout, double raw, quint32* key);

struct SignalRange {
    double minimum = 0;
    double maximum = 0;
};

// Every physical value the raw field can hold: unsigned 0 .. 2^n - 1, signed
// -2^(n-1) .. 2^(n-1) - 1, scaled (the ends swap for a negative factor). Ends beyond
// 2^53 are the nearest doubles inside the field's range, so that they pack as themselves.
SignalRange fieldRange(const SignalLayout& layout);

// The range a signal's values are edited in: the file's [minimum|maximum], except that
// [0|0], which DBC files write for "no range given", stands for the field's range.
SignalRange signalRange(const QCanSignalDescription& signal, const SignalLayout& layout);
