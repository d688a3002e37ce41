#pragma once

#include "codecs/png/PngSink.h"

#include <vector>

namespace codecs {

// A PNG sink over a growable byte array, written at its position.
class MemoryPngSink final : public PngSink {
 public:
  bool begin(PixelSurface&) override { return true; }
  bool write(const uint8_t* bytes, uint32_t count) override;
  uint32_t tell() override { return position_; }
  void seek(uint32_t position) override { position_ = position; }
  bool finish() override { return true; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t position_ = 0;
};

}  // namespace codecs
