#pragma once

#include <cstdint>
#include <vector>

namespace net {

// Messages ended by a zero byte, as the message socket frames them. A receive buffer holds the
// bytes of an unfinished message at its start and new bytes after them; a scan looks at the new
// bytes only, so a long message arriving in many packets costs time in proportion to its length.
class ZeroByteFraming {
public:
    struct Message {
        uint32_t start;
        // The bytes of the message, its zero byte included.
        uint32_t length;
    };
    struct Scan {
        std::vector<Message> messages;
        // Where the unfinished message starts in the buffer, and its length so far.
        uint32_t pendingStart = 0;
        uint32_t pendingLength = 0;
    };

    // `pending` bytes of an unfinished message at the buffer's start, then `count` new bytes.
    static Scan scan(const uint8_t* buffer, uint32_t pending, uint32_t count);
};

} // namespace net
