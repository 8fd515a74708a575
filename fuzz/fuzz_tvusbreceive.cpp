// tvusbcan receive: in-transfers of any length and content served by the emulated adapter,
// read by zcan_receive into caller arrays of any capacity.
//
// Input: a sequence of chunks, each a channel byte (1, 2 or anything else), a capacity
// byte, a 16-bit little-endian length and that many transfer bytes.

#include "fuzzcheck.h"

#include "tvusbcan.h"
#include "tvusbcan/emulator/emulatedadapter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

tvusb::EmulatedAdapter* adapter()
{
    static tvusb::EmulatedAdapter* instance = [] {
        auto* a = new tvusb::EmulatedAdapter;
        a->setInternalLoop(true); // no bus: only injected transfers arrive
        tvusb::setTransport(a);
        static const uint8_t timing[4] = {0x03, 0x0D, 0x02, 0x01};
        if (zcan_open(0) != 0 || zcan_start(1, timing) != 0 || zcan_start(2, timing) != 0)
            std::abort();
        return a;
    }();
    return instance;
}

// Frames the transfer carries: at most three per 64-byte packet.
std::vector<AdapterFrame> framesIn(const std::vector<uint8_t>& transfer)
{
    std::vector<AdapterFrame> frames;
    for (size_t offset = 0; offset + 64 <= transfer.size(); offset += 64) {
        const int count = std::min<int>(transfer[offset], 3);
        for (int i = 0; i < count; ++i) {
            AdapterFrame frame;
            std::memcpy(&frame, transfer.data() + offset + 1 + i * sizeof(AdapterFrame), sizeof frame);
            frames.push_back(frame);
        }
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietLogging();
    adapter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvusb::EmulatedAdapter* usb = adapter();
    size_t pos = 0;
    while (pos + 4 <= size) {
        const uint8_t channel = data[pos];
        const uint32_t capacity = data[pos + 1];
        const size_t length = std::min<size_t>(data[pos + 2] | (data[pos + 3] << 8), size - pos - 4);
        std::vector<uint8_t> transfer(data + pos + 4, data + pos + 4 + length);
        pos += 4 + length;

        const bool known = channel == 1 || channel == 2;
        if (known)
            usb->injectTransfer(channel, transfer);
        // Exactly the capacity, so that a write past it is caught.
        std::unique_ptr<AdapterFrame[]> frames(capacity ? new AdapterFrame[capacity] : nullptr);
        if (capacity)
            std::memset(frames.get(), 0xEE, capacity * sizeof(AdapterFrame));
        const int result = zcan_receive(channel, frames.get(), capacity);
        if (!known) {
            FUZZ_CHECK(result < 0);
            continue;
        }
        // A transfer longer than the 1,024-byte read buffer is cut to it.
        transfer.resize(std::min<size_t>(transfer.size(), 1024));
        if (transfer.size() % 1024 != 0) {
            FUZZ_CHECK(result == -3);
            continue;
        }
        const std::vector<AdapterFrame> expected = framesIn(transfer);
        FUZZ_CHECK(result == int(expected.size()));
        FUZZ_CHECK(result <= 48);
        const size_t stored = std::min<size_t>(expected.size(), capacity);
        if (stored)
            FUZZ_CHECK(std::memcmp(frames.get(), expected.data(), stored * sizeof(AdapterFrame)) == 0);
    }
    return 0;
}
