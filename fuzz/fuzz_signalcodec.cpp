// The signal codec on its own: any start bit, length, byte order, format, factor, offset,
// value and frame bytes, in frames of 8 to 64 bytes. The frame bits a field occupies are
// worked out here bit by bit, independently of the codec's word arithmetic, and compared
// with what it reads and writes.

#include "fuzzcheck.h"

#include "canbench/dbc/signalcodec.h"

#include <QCanSignalDescription>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

#pragma pack(push, 1)
struct Input {
    int16_t startBit;
    uint8_t length;
    uint8_t flags; // bit 0 Motorola, bits 1-2 data format
    double factor;
    double offset;
    double value;
    uint8_t bytes[8];
};
// Optionally followed by the frame's length (8 + byte % 57) and its bytes from byte 8 on.
#pragma pack(pop)

// Frame bit of each field bit, least significant field bit first; empty when the field
// leaves the frame.
std::vector<int> fieldBits(int start, int length, bool motorola, int frameBytes)
{
    const int lastBit = frameBytes * 8 - 1;
    std::vector<int> bits(size_t(length), 0);
    if (!motorola) {
        for (int k = 0; k < length; ++k) {
            const int bit = start + k;
            if (bit < 0 || bit > lastBit)
                return {};
            bits[size_t(k)] = bit;
        }
        return bits;
    }
    int bit = start;
    for (int k = length - 1; k >= 0; --k) {
        if (bit < 0 || bit > lastBit)
            return {};
        bits[size_t(k)] = bit;
        bit = bit % 8 == 0 ? bit + 15 : bit - 1;
    }
    return bits;
}

bool frameBit(const uint8_t* bytes, int bit)
{
    return (bytes[bit / 8] >> (bit % 8)) & 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in;
    if (size < sizeof in)
        return 0;
    std::memcpy(&in, data, sizeof in);
    int frameBytes = 8;
    uint8_t original[64] = {};
    std::memcpy(original, in.bytes, 8);
    if (size > sizeof in) {
        frameBytes = 8 + data[sizeof in] % 57;
        std::memcpy(original + 8, data + sizeof in + 1, std::min<size_t>(size - sizeof in - 1, 56));
    }

    const bool motorola = in.flags & 1;
    static const QtCanBus::DataFormat formats[] = {QtCanBus::DataFormat::UnsignedInteger,
                                                   QtCanBus::DataFormat::SignedInteger, QtCanBus::DataFormat::Float,
                                                   QtCanBus::DataFormat::Double};
    const QtCanBus::DataFormat format = formats[(in.flags >> 1) & 3];
    QCanSignalDescription description;
    description.setName(QStringLiteral("s"));
    description.setStartBit(in.startBit);
    description.setBitLength(in.length);
    description.setDataEndian(motorola ? QSysInfo::BigEndian : QSysInfo::LittleEndian);
    description.setDataFormat(format);
    description.setFactor(in.factor);
    description.setOffset(in.offset);

    decimalsForFactor(in.factor);

    const SignalLayout layout = signalLayout(description, frameBytes);
    // A key found for a raw value names that raw value again.
    quint32 key = 0;
    if (valueTableKey(layout, in.value, &key))
        FUZZ_CHECK(rawValueOfKey(layout, key) == in.value);
    const SignalRange range = fieldRange(layout);
    FUZZ_CHECK(!(range.minimum > range.maximum));
    const int length = in.length;
    const std::vector<int> bits =
        length >= 1 && length <= 64 ? fieldBits(in.startBit, length, motorola, frameBytes) : std::vector<int>{};
    const bool fits = !bits.empty();
    const bool integer =
        format == QtCanBus::DataFormat::UnsignedInteger || format == QtCanBus::DataFormat::SignedInteger;
    // Integer fields are usable exactly when they lie within the frame.
    if (integer)
        FUZZ_CHECK(layout.usable() == fits);
    if (layout.usable())
        FUZZ_CHECK(fits);

    // Exactly the frame's bytes: the codec touching a byte past them is caught.
    std::vector<uint8_t> packed(original, original + frameBytes);
    const bool didPack = packSignalValue(layout, in.value, packed.data());
    FUZZ_CHECK(didPack == layout.usable());
    if (!didPack) {
        FUZZ_CHECK(std::memcmp(packed.data(), original, size_t(frameBytes)) == 0);
        double untouched = 1.5;
        FUZZ_CHECK(!unpackSignalValue(layout, packed.data(), &untouched) && untouched == 1.5);
        return 0;
    }

    // Only the field's bits change.
    bool inField[64 * 8] = {};
    quint64 field = 0;
    for (int k = 0; k < length; ++k) {
        inField[bits[size_t(k)]] = true;
        if (frameBit(packed.data(), bits[size_t(k)]))
            field |= quint64(1) << k;
    }
    for (int bit = 0; bit < frameBytes * 8; ++bit) {
        if (!inField[bit])
            FUZZ_CHECK(frameBit(packed.data(), bit) == frameBit(original, bit));
    }

    // The description refuses some factors and keeps NaN, meaning unscaled.
    const double factor = std::isnan(description.factor()) ? 1.0 : description.factor();
    const double offset = description.offset();
    if (integer) {
        // The field holds the low bits of the rounded raw value, halves away from zero.
        const double raw = std::round((in.value - offset) / factor);
        const quint64 mask = length == 64 ? ~quint64(0) : (quint64(1) << length) - 1;
        if (std::isfinite(raw) && std::fabs(raw) < 9.0e15)
            FUZZ_CHECK(field == (quint64(qint64(raw)) & mask));

        // Unpacking reads the same bits back, sign-extended for signed fields.
        double physical = 0.0;
        FUZZ_CHECK(unpackSignalValue(layout, packed.data(), &physical));
        double expectedRaw;
        if (format == QtCanBus::DataFormat::SignedInteger && ((field >> (length - 1)) & 1) && length < 64)
            expectedRaw = double(qint64(field | ~mask));
        else if (format == QtCanBus::DataFormat::SignedInteger)
            expectedRaw = double(qint64(field));
        else
            expectedRaw = double(field);
        const double expected = offset + factor * expectedRaw;
        FUZZ_CHECK(physical == expected || (std::isnan(physical) && std::isnan(expected)));
    } else {
        double physical = 0.0;
        FUZZ_CHECK(unpackSignalValue(layout, packed.data(), &physical));
    }
    return 0;
}
