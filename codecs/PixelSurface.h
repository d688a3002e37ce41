#pragma once

#include <cstdint>

namespace codecs {

// A rectangle as x min, x max, y min, y max (exclusive maxima).
struct PixelRect {
  int32_t xMin = 0;
  int32_t xMax = 0;
  int32_t yMin = 0;
  int32_t yMax = 0;
};

// A platform bitmap surface as the PNG encoder reads it. Pixel words hold premultiplied ARGB.
class PixelSurface {
 public:
  enum Kind : int32_t { Rgb565 = 0, Opaque32 = 1, Alpha32 = 2 };

  virtual ~PixelSurface() = default;

  virtual Kind kind() const = 0;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual bool lockPixels() = 0;
  virtual void unlockPixels(bool changed) = 0;
  // Address of the rectangle's first pixel in the locked surface; the stride in bytes is negative for
  // a surface stored bottom-up.
  virtual uint8_t* pixelAddress(const PixelRect& rect, int32_t& stride) = 0;
};

}  // namespace codecs
