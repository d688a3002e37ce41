#include "codecs/MemorySurface.h"

namespace codecs {

MemorySurface::MemorySurface(Kind kind, int32_t width, int32_t height, bool bottomUp)
    : kind_(kind), width_(width), height_(height), bottomUp_(bottomUp),
      words_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

bool MemorySurface::lockPixels() {
  if (failLocks_)
    return false;
  ++lockCount_;
  return true;
}

void MemorySurface::unlockPixels(bool) {
  --lockCount_;
}

std::size_t MemorySurface::offset(int32_t x, int32_t y) const {
  int32_t storedRow = bottomUp_ ? height_ - 1 - y : y;
  return static_cast<std::size_t>(storedRow) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
}

uint8_t* MemorySurface::pixelAddress(const PixelRect& rect, int32_t& stride) {
  stride = (bottomUp_ ? -4 : 4) * width_;
  return reinterpret_cast<uint8_t*>(words_.data() + offset(rect.xMin, rect.yMin));
}

void MemorySurface::setPixel(int32_t x, int32_t y, uint32_t argb) {
  words_[offset(x, y)] = argb;
}

uint32_t MemorySurface::pixel(int32_t x, int32_t y) const {
  return words_[offset(x, y)];
}

}  // namespace codecs
