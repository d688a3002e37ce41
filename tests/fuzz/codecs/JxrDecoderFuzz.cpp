#include "codecs/MemoryBitmap.h"
#include "codecs/PlayerRules.h"
#include "codecs/jxr/JxrImageDecoder.h"

#include <cstddef>
#include <cstdint>

// Content version 10 bounds images to 16M pixels, as the player would for such content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 0x7fffffff)
    return 0;
  static const codecs::PlayerRules player(10);
  codecs::MemoryBitmap bitmap(std::size_t(64) << 20);
  codecs::JxrImageDecoder decoder(data, static_cast<int32_t>(size), &bitmap, player);
  if (decoder.readHeader())
    decoder.decode();
  return 0;
}
