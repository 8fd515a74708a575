#include "canbench/busstats/framebits.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// SOF to the end of the data field of the longest frame, a 64-byte extended CAN FD frame,
// with room for the CRC of classic frames.
constexpr int kMaxStreamBits = 64 + 64 * 8;
constexpr int kClassicTailBits = 13; // CRC delimiter, ACK slot and delimiter, EOF, intermission
constexpr int kFdTailBits = 12;      // ACK slot and delimiter, EOF, intermission
constexpr int kStuffCountBits = 4;
constexpr int kRunLength = 5;
// The data length of each DLC of a CAN FD frame.
constexpr int kDlcLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

class BitStream {
public:
    void append(uint32_t value, int width)
    {
        for (int bit = width - 1; bit >= 0; --bit)
            m_bits[size_t(m_count++)] = uint8_t((value >> bit) & 1);
    }
    int size() const { return m_count; }
    const uint8_t* bits() const { return m_bits.data(); }

private:
    std::array<uint8_t, kMaxStreamBits> m_bits{};
    int m_count = 0;
};

// Stuff bits of bits[0..count): the number due after a bit of index below split, and at or
// after it. The run a stuff bit starts counts as its first bit.
struct StuffCount {
    int before = 0;
    int after = 0;
};

StuffCount countStuffBits(const uint8_t* bits, int count, int split, bool afterLastBit)
{
    StuffCount stuff;
    int run = 0;
    uint8_t level = 2;
    for (int i = 0; i < count; ++i) {
        run = bits[i] == level ? run + 1 : 1;
        level = bits[i];
        if (run < kRunLength || (i == count - 1 && !afterLastBit))
            continue;
        (i < split ? stuff.before : stuff.after) += 1;
        level = uint8_t(1 - level);
        run = 1;
    }
    return stuff;
}

// The identifier, MSB first; an extended one split by SRR and IDE (both recessive).
void appendIdentifier(BitStream& stream, const CanDisplayFrame& frame)
{
    if (!frame.extended) {
        stream.append(frame.identifier & 0x7FF, 11);
        return;
    }
    const uint32_t identifier = frame.identifier & kCanIdMask;
    stream.append(identifier >> 18, 11);
    stream.append(0b11, 2);
    stream.append(identifier & 0x3FFFF, 18);
}

FrameBits classicBits(const CanDisplayFrame& frame)
{
    const int length = std::min<int>(frame.length, 8);
    BitStream stream;
    stream.append(0, 1); // SOF
    appendIdentifier(stream, frame);
    stream.append(frame.remote ? 1 : 0, 1); // RTR
    stream.append(0, 2);                     // IDE and r0, or r1 and r0
    stream.append(uint32_t(length), 4);
    if (!frame.remote) {
        for (int i = 0; i < length; ++i)
            stream.append(frame.data[i], 8);
    }
    stream.append(canCrc15(stream.bits(), stream.size()), 15);
    const StuffCount stuff = countStuffBits(stream.bits(), stream.size(), stream.size(), true);
    FrameBits bits;
    bits.stuff = stuff.before;
    bits.nominal = stream.size() + bits.stuff + kClassicTailBits;
    return bits;
}

FrameBits fdBits(const CanDisplayFrame& frame)
{
    const int* dlcLength = std::lower_bound(std::begin(kDlcLengths), std::end(kDlcLengths), int(frame.length));
    if (dlcLength == std::end(kDlcLengths))
        --dlcLength;
    const int length = *dlcLength;
    BitStream stream;
    stream.append(0, 1); // SOF
    appendIdentifier(stream, frame);
    stream.append(0, 1); // RRS
    if (!frame.extended)
        stream.append(0, 1); // IDE
    stream.append(0b10, 2);  // FDF, res
    const bool switched = frame.protocol == FrameProtocol::CanFdBrs;
    stream.append(switched ? 1 : 0, 1);
    const int arbitration = stream.size();
    stream.append(0, 1); // ESI
    stream.append(uint32_t(dlcLength - std::begin(kDlcLengths)), 4);
    for (int i = 0; i < length; ++i)
        stream.append(i < frame.length ? frame.data[i] : 0, 8);
    const StuffCount stuff = countStuffBits(stream.bits(), stream.size(), arbitration, false);
    const int crcBits = length > 16 ? 21 : 17;
    // One before the stuff count, and one after every fourth bit but the last.
    const int fixedStuffBits = 1 + (kStuffCountBits + crcBits - 1) / 4;

    FrameBits bits;
    bits.stuff = stuff.before + stuff.after + fixedStuffBits;
    bits.nominal = arbitration + stuff.before + kFdTailBits;
    bits.data = stream.size() - arbitration + stuff.after + kStuffCountBits + crcBits + fixedStuffBits + 1;
    if (!switched) {
        bits.nominal += bits.data;
        bits.data = 0;
    }
    return bits;
}

int64_t phaseNs(int bits, int64_t rate)
{
    return (int64_t(bits) * 1000000000 + rate / 2) / rate;
}

} // namespace

uint16_t canCrc15(const uint8_t* bits, int count)
{
    uint16_t crc = 0;
    for (int i = 0; i < count; ++i) {
        const bool feedback = (bits[i] & 1) != ((crc >> 14) & 1);
        crc = uint16_t((crc << 1) & 0x7FFF);
        if (feedback)
            crc ^= 0x4599;
    }
    return crc;
}

FrameBits frameBits(const CanDisplayFrame& frame)
{
    return frame.protocol == FrameProtocol::Can ? classicBits(frame) : fdBits(frame);
}

int64_t frameDurationNs(const CanDisplayFrame& frame, const BusBitRates& rates)
{
    if (rates.nominal < 1 || rates.data < 1)
        return 0;
    const FrameBits bits = frameBits(frame);
    return phaseNs(bits.nominal, rates.nominal) + phaseNs(bits.data, rates.data);
}
