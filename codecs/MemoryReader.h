#pragma once

#include "codecs/ByteReader.h"

namespace codecs {

// A reader over bytes held by the caller (not copied, not owned).
class MemoryReader final : public ByteReader {
 public:
  MemoryReader(const uint8_t* data, int32_t length) : data_(data), length_(length) {}

  int32_t readBytes(void* destination, int32_t n) override;
  bool readByte(uint8_t& value) override;
  int32_t position() const override { return position_; }
  void setPosition(int32_t position) override { position_ = position; }
  int32_t length() const override { return length_; }
  bool hasError() const override { return error_; }

 private:
  const uint8_t* data_;
  int32_t length_;
  int32_t position_ = 0;
  bool error_ = false;
};

}  // namespace codecs
