#include "codecs/MemoryBitmap.h"
#include "codecs/gif/GifDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 0x7fffffff)
    return 0;
  codecs::MemoryBitmap bitmap(std::size_t(64) << 20);
  codecs::GifDecoder decoder(data, static_cast<int32_t>(size), &bitmap);
  if (decoder.readHeader())
    decoder.decode();
  return 0;
}
