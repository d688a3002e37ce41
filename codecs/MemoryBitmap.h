#pragma once

#include "codecs/BitmapSink.h"

#include <cstddef>
#include <memory>

namespace codecs {

// A bitmap core in plain memory: the codecs' own tests and tools decode into it. A byte limit lets a
// caller refuse images larger than it is willing to hold.
class MemoryBitmap final : public BitmapSink {
 public:
  explicit MemoryBitmap(std::size_t maxBytes = 0x7fffffff);

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  int32_t rowBytes() const override { return rowBytes_; }
  bool hasPixels() const override { return buffer_ != nullptr; }
  bool hasSurface() const override { return false; }
  PixelFormat pixelFormat() const override { return format_; }

  bool createPixels(PixelFormat format, int32_t width, int32_t height, const ColorTable* table) override;
  void describe(PixelFormat format, int32_t width, int32_t height, int32_t rowBytes) override;
  void setHasAlpha(bool hasAlpha) override { hasAlpha_ = hasAlpha; }

  void lockBits(bool forWrite) override;
  void unlockBits() override;
  uint8_t* pixels() override { return lockCount_ > 0 ? buffer_.get() : nullptr; }
  uint8_t* ensureDecoded() override { return buffer_.get(); }
  void releasePixels() override;

  bool hasAlpha() const { return hasAlpha_; }
  int lockCount() const { return lockCount_; }
  const ColorTable& colorTable() const { return table_; }
  const uint8_t* row(int32_t y) const { return buffer_.get() + static_cast<std::size_t>(y) * rowBytes_; }
  uint32_t pixel(int32_t x, int32_t y) const;
  // The pixel as a 32-bit ARGB word; an indexed pixel is looked up in the colour table.
  uint32_t argb(int32_t x, int32_t y) const;

 private:
  std::size_t maxBytes_;
  PixelFormat format_ = PixelFormat::None;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  bool hasAlpha_ = false;
  int lockCount_ = 0;
  ColorTable table_;
  struct SystemFree {
    void operator()(uint8_t* block) const;
  };
  // Through the codecs' system allocator: a large image gets fresh zeroed pages, not a second pass.
  std::unique_ptr<uint8_t[], SystemFree> buffer_;
};

}  // namespace codecs
