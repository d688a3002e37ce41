#include "codecs/MemoryBitmap.h"
#include "codecs/MemoryReader.h"
#include "codecs/jpeg/JpegDecoder.h"

#include <cstddef>
#include <cstdint>

// The last byte picks the scale and the deblocking strength, so every driver path gets inputs. Images
// above 16M pixels are refused first, as the player's bitmap size rule does before decoding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x7fffffff)
    return 0;
  const uint8_t options = data[size - 1];
  codecs::MemoryReader reader(data, static_cast<int32_t>(size - 1));
  codecs::JpegDecoder decoder;
  if (!decoder.open(reader, nullptr))
    return 0;
  if (int64_t(decoder.width()) * decoder.height() > (int64_t(1) << 24))
    return 0;
  codecs::MemoryBitmap bitmap(std::size_t(64) << 20);
  const int32_t scale = 1 + (options & 7);
  const uint16_t deblocking = (options & 8) ? uint16_t((options >> 4) << 6) : 0;
  decoder.decode(bitmap, nullptr, deblocking, scale);
  return 0;
}
