#pragma once

#include <cstdint>

namespace vm {

// The 29-bit variable-length integer of AMF 3: seven bits a byte with a continuation bit, the
// fourth byte whole. Writes 1 to 4 bytes and answers how many; the value must be below 2^29.
inline uint32_t encodeU29(uint32_t value, uint8_t bytes[4])
{
    if (value < 0x80) {
        bytes[0] = uint8_t(value);
        return 1;
    }
    if (value < 0x4000) {
        bytes[0] = uint8_t(value >> 7 | 0x80);
        bytes[1] = uint8_t(value & 0x7F);
        return 2;
    }
    if (value < 0x200000) {
        bytes[0] = uint8_t(value >> 14 | 0x80);
        bytes[1] = uint8_t((value >> 7 & 0x7F) | 0x80);
        bytes[2] = uint8_t(value & 0x7F);
        return 3;
    }
    bytes[0] = uint8_t(value >> 22 | 0x80);
    bytes[1] = uint8_t((value >> 15 & 0x7F) | 0x80);
    bytes[2] = uint8_t((value >> 8 & 0x7F) | 0x80);
    bytes[3] = uint8_t(value);
    return 4;
}

} // namespace vm
