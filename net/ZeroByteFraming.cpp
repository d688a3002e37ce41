#include "net/ZeroByteFraming.h"

#include <cstring>

namespace net {

ZeroByteFraming::Scan ZeroByteFraming::scan(const uint8_t* buffer, uint32_t pending, uint32_t count)
{
    Scan result;
    const uint8_t* position = buffer + pending;
    const uint8_t* end = buffer + pending + count;
    uint32_t start = 0;
    while (position < end) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(position, 0, size_t(end - position)));
        if (!zero)
            break;
        const uint32_t next = uint32_t(zero - buffer) + 1;
        result.messages.push_back({start, next - start});
        start = next;
        position = zero + 1;
    }
    result.pendingStart = start;
    result.pendingLength = uint32_t(end - buffer) - start;
    return result;
}

} // namespace net
