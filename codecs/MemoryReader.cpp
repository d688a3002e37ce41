#include "codecs/MemoryReader.h"

#include <cstring>

namespace codecs {

int32_t MemoryReader::readBytes(void* destination, int32_t n) {
  if (n <= 0)
    return 0;
  if (position_ < 0 || position_ >= length_) {
    error_ = true;
    return 0;
  }
  int32_t count = n < length_ - position_ ? n : length_ - position_;
  std::memcpy(destination, data_ + position_, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

bool MemoryReader::readByte(uint8_t& value) {
  if (position_ < 0 || position_ >= length_) {
    error_ = true;
    return false;
  }
  value = data_[position_++];
  return true;
}

}  // namespace codecs
