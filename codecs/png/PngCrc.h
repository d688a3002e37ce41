#pragma once

#include <cstddef>
#include <cstdint>

namespace codecs {

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320). The running value starts at all ones and is
// complemented at the end.
uint32_t pngCrcUpdate(uint32_t crc, const uint8_t* data, std::size_t length);

inline uint32_t pngCrc(const uint8_t* data, std::size_t length) {
  return ~pngCrcUpdate(0xffffffffu, data, length);
}

}  // namespace codecs
