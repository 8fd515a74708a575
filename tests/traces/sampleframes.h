#pragma once
// A trace that covers what the formats must carry: classic, CAN FD with and without bit rate
// switch, standard and extended identifiers, remote frames, every length a frame can have,
// both channels and directions, times with every microsecond digit in use.

#include "canbench/frames/canrecords.h"

#include <vector>

std::vector<CanDisplayFrame> sampleFrames();
