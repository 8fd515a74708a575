/*
 * Builds the sample trace through one lambda that appends frames in a fixed order, so each frame's
 * index is its position in the vector and makeFrame derives every field from that index. The
 * result is 50 frames: 18 classic data, 8 remote, 22 CAN FD and 2 with boundary identifiers.
 */
#include "sampleframes.h"

namespace {

CanDisplayFrame makeFrame(int index, FrameProtocol protocol, bool extended, bool remote, int length)
{
    CanDisplayFrame frame{};
    // Standard identifiers stay below 0x800: for example, index 3 gives 111.
    frame.identifier = extended ? 0x1ABC0000u + uint32_t(index) * 0x1011u : uint32_t(index * 37) % 0x800u;
    frame.extended = extended;
    frame.remote = remote;
    frame.protocol = protocol;
    frame.length = uint8_t(length);
    frame.channel = uint8_t(index % 2);
    frame.direction = index % 3 == 0 ? FrameDirection::Sent : FrameDirection::Received;
    // Remote frames keep their length but leave data zeroed.
    for (int i = 0; i < length && !remote; ++i)
        frame.data[i] = uint8_t(index * 7 + i * 13);
    // Example: index 1 gives 1700000000123456 + 98765 + 1 = 1700000000222222.
    frame.timeUs = 1700000000123456 + int64_t(index) * 98765 + index % 7;
    return frame;
}

} // namespace

std::vector<CanDisplayFrame> sampleFrames()
{
    std::vector<CanDisplayFrame> frames;
    const auto add = [&](FrameProtocol protocol, bool extended, bool remote, int length) {
        // The size is read before push_back, so the index equals the new frame's position.
        frames.push_back(makeFrame(int(frames.size()), protocol, extended, remote, length));
    };
    for (int length = 0; length <= 8; ++length) {
        add(FrameProtocol::Can, false, false, length);
        add(FrameProtocol::Can, true, false, length);
    }
    for (int length : {0, 1, 4, 8}) {
        add(FrameProtocol::Can, false, true, length);
        add(FrameProtocol::Can, true, true, length);
    }
    for (int length : {0, 1, 5, 8, 12, 16, 20, 24, 32, 48, 64}) {
        add(FrameProtocol::CanFd, length % 2 == 0, false, length);
        add(FrameProtocol::CanFdBrs, length % 2 != 0, false, length);
    }
    add(FrameProtocol::CanFdBrs, true, false, 64);
    frames.back().identifier = kCanIdMask; // the largest identifiers
    add(FrameProtocol::Can, false, false, 8);
    frames.back().identifier = 0x7FF;
    return frames;
}
