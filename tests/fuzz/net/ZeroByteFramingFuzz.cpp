// Message-socket framing over any bytes in any packet sizes: the messages and the unfinished rest
// must give back exactly the bytes received, each message ending at its only zero byte.

#include "net/ZeroByteFraming.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool holdsZero(const uint8_t* bytes, size_t count)
{
    return count > 0 && std::memchr(bytes, 0, count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the packet size, the rest arrives in packets of that size.
    const size_t packetSize = size_t(data[0]) + 1;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> delivered;
    for (size_t offset = 1; offset < size; offset += packetSize) {
        const size_t count = std::min(packetSize, size - offset);
        const uint32_t pending = uint32_t(buffer.size());
        buffer.insert(buffer.end(), data + offset, data + offset + count);
        const net::ZeroByteFraming::Scan scan = net::ZeroByteFraming::scan(buffer.data(), pending, uint32_t(count));
        uint32_t expectedStart = 0;
        for (const net::ZeroByteFraming::Message& message : scan.messages) {
            if (message.start != expectedStart || message.length == 0 || buffer[message.start + message.length - 1] != 0
                || holdsZero(buffer.data() + message.start, message.length - 1))
                std::abort();
            delivered.insert(delivered.end(), buffer.begin() + message.start, buffer.begin() + message.start + message.length);
            expectedStart = message.start + message.length;
        }
        if (scan.pendingStart != expectedStart || scan.pendingStart + scan.pendingLength != buffer.size()
            || holdsZero(buffer.data() + scan.pendingStart, scan.pendingLength))
            std::abort();
        buffer.erase(buffer.begin(), buffer.begin() + scan.pendingStart);
    }
    delivered.insert(delivered.end(), buffer.begin(), buffer.end());
    if (delivered.size() != size - 1 || (size > 1 && std::memcmp(delivered.data(), data + 1, size - 1) != 0))
        std::abort();
    return 0;
}
