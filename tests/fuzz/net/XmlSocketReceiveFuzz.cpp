// Bytes for the first-generation message socket in packets of any size, under a small cap: the
// messages and the unfinished rest give back exactly the bytes received until the cap refuses,
// and every message decodes at every content version, byte-order mark or not.

#include "net/XmlSocketReceiver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte sets the packet size, the second the cap; the rest arrives in packets.
    const size_t packetSize = size_t(data[0]) + 1;
    const size_t cap = size_t(data[1]) * 4;
    net::XmlSocketReceiver receiver(cap);
    std::string delivered;
    for (size_t offset = 2; offset < size; offset += packetSize) {
        const size_t count = std::min(packetSize, size - offset);
        const bool withinCap = receiver.receive(data + offset, count, [&](std::string_view message) {
            if (message.find('\0') != std::string_view::npos)
                std::abort();
            delivered.append(message);
            delivered.push_back('\0');
            for (int32_t version : {5, 6, 9})
                for (bool codepage : {false, true})
                    net::decodeXmlSocketMessage(message, version, codepage);
        });
        if (withinCap != (receiver.pendingLength() <= cap))
            std::abort();
        if (!withinCap) {
            // The socket closes here: what came so far is messages and a rest past the cap.
            if (delivered.size() + receiver.pendingLength() != offset + count - 2)
                std::abort();
            return 0;
        }
    }
    if (delivered.size() + receiver.pendingLength() != size - 2
        || std::memcmp(delivered.data(), data + 2, delivered.size()) != 0)
        std::abort();
    return 0;
}
