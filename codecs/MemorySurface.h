#pragma once

#include "codecs/PixelSurface.h"

#include <vector>

namespace codecs {

// A 32-bit surface in plain memory, stored top-down or bottom-up.
class MemorySurface final : public PixelSurface {
 public:
  MemorySurface(Kind kind, int32_t width, int32_t height, bool bottomUp = false);

  Kind kind() const override { return kind_; }
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool lockPixels() override;
  void unlockPixels(bool changed) override;
  uint8_t* pixelAddress(const PixelRect& rect, int32_t& stride) override;

  void setPixel(int32_t x, int32_t y, uint32_t argb);
  uint32_t pixel(int32_t x, int32_t y) const;
  int lockCount() const { return lockCount_; }
  void failLocks(bool fail) { failLocks_ = fail; }

 private:
  std::size_t offset(int32_t x, int32_t y) const;

  Kind kind_;
  int32_t width_;
  int32_t height_;
  bool bottomUp_;
  bool failLocks_ = false;
  int lockCount_ = 0;
  std::vector<uint32_t> words_;
};

}  // namespace codecs
