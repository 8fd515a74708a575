#pragma once
// Numbered frames whose identifier and bytes tell their number, so a reader of the log can
// check that none is missing or out of place.

#include "canbench/frames/canrecords.h"

#include <vector>

inline CanDisplayFrame numberedFrame(int number, int64_t startUs)
{
    CanDisplayFrame frame{};
    frame.identifier = uint32_t(number % 0x800);
    frame.channel = uint8_t(number % 2);
    frame.length = 4;
    frame.protocol = FrameProtocol::Can;
    frame.direction = number % 3 ? FrameDirection::Received : FrameDirection::Sent;
    for (int i = 0; i < 4; ++i)
        frame.data[i] = uint8_t(number >> (8 * (3 - i)));
    frame.timeUs = startUs + number * 10;
    return frame;
}

inline std::vector<CanDisplayFrame> numberedFrames(int first, int count, int64_t startUs)
{
    std::vector<CanDisplayFrame> frames;
    frames.reserve(size_t(count));
    for (int i = first; i < first + count; ++i)
        frames.push_back(numberedFrame(i, startUs));
    return frames;
}
