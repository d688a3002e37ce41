#include "codecs/png/PngCrc.h"

#include <zlib.h>

namespace codecs {

// zlib's CRC-32 is the PNG one (reflected polynomial 0xEDB88320) and takes the complemented value.
uint32_t pngCrcUpdate(uint32_t crc, const uint8_t* data, std::size_t length) {
  return ~static_cast<uint32_t>(crc32_z(~crc, data, length));
}

}  // namespace codecs
