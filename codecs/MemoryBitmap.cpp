#include "codecs/MemoryBitmap.h"

#include "codecs/CodecMemory.h"

#include <cstring>

namespace codecs {

MemoryBitmap::MemoryBitmap(std::size_t maxBytes) : maxBytes_(maxBytes) {}

bool MemoryBitmap::createPixels(PixelFormat format, int32_t width, int32_t height, const ColorTable* table) {
  buffer_.reset();
  lockCount_ = 0;
  table_ = ColorTable();
  hasAlpha_ = false;
  format_ = format;
  width_ = width;
  height_ = height;
  rowBytes_ = 0;
  if (width <= 0 || height <= 0)
    return false;
  std::size_t row = format == PixelFormat::Indexed8 ? (static_cast<std::size_t>(width) + 3) & ~std::size_t(3)
                                                      : static_cast<std::size_t>(width) * 4;
  std::size_t bytes = row * static_cast<std::size_t>(height);
  if (row > 0x7fffffff || bytes > 0x7fffffff || bytes > maxBytes_)
    return false;
  rowBytes_ = static_cast<int32_t>(row);
  if (table && format == PixelFormat::Indexed8) {
    table_ = *table;
    for (int32_t i = 0; i < table_.count && i < 256; ++i)
      if ((table_.entries[i] >> 24) != 0xff)
        hasAlpha_ = true;
  }
  buffer_.reset(static_cast<uint8_t*>(systemAlloc(bytes)));
  return true;
}

void MemoryBitmap::describe(PixelFormat format, int32_t width, int32_t height, int32_t rowBytes) {
  format_ = format;
  width_ = width;
  height_ = height;
  rowBytes_ = rowBytes;
}

void MemoryBitmap::lockBits(bool) {
  ++lockCount_;
}

void MemoryBitmap::unlockBits() {
  if (lockCount_ > 0)
    --lockCount_;
}

void MemoryBitmap::releasePixels() {
  buffer_.reset();
}

void MemoryBitmap::SystemFree::operator()(uint8_t* block) const {
  systemFree(block);
}

uint32_t MemoryBitmap::pixel(int32_t x, int32_t y) const {
  const uint8_t* p = row(y);
  if (format_ == PixelFormat::Indexed8)
    return p[x];
  uint32_t word;
  std::memcpy(&word, p + 4 * static_cast<std::size_t>(x), 4);
  return word;
}

uint32_t MemoryBitmap::argb(int32_t x, int32_t y) const {
  uint32_t value = pixel(x, y);
  return format_ == PixelFormat::Indexed8 ? table_.entries[value] : value;
}

}  // namespace codecs
