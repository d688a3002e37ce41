#include "codecs/png/MemoryPngSink.h"

#include <cstring>

namespace codecs {

bool MemoryPngSink::write(const uint8_t* bytes, uint32_t count) {
  std::size_t end = std::size_t(position_) + count;
  if (end > bytes_.size())
    bytes_.resize(end);
  if (count)
    std::memcpy(bytes_.data() + position_, bytes, count);
  position_ = static_cast<uint32_t>(end);
  return true;
}

}  // namespace codecs
