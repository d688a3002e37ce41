#pragma once

#include <cstdint>

namespace fonts {

// A four-letter table or script tag as the big-endian 32-bit value fonts store.
constexpr uint32_t fontTag(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

} // namespace fonts
