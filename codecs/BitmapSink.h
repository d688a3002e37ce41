#pragma once

#include <cstdint>

namespace codecs {

// Pixel formats of a bitmap core that the decoders produce or meet.
enum class PixelFormat : int32_t {
  None = 0,
  Indexed8 = 3,  // one byte per pixel, an index into the colour table
  Argb32 = 5,    // one premultiplied 32-bit ARGB word per pixel in the machine's byte order
  Surface = 6,   // backed by a platform surface, never decoded into memory
};

// Counted table of unpremultiplied 32-bit ARGB entries.
struct ColorTable {
  int32_t count = 0;
  uint32_t entries[256] = {};
};

// The bitmap core that a decoder fills. The player's bitmaps implement it; the codecs use nothing else
// of them.
class BitmapSink {
 public:
  virtual ~BitmapSink() = default;

  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual int32_t rowBytes() const = 0;
  virtual bool hasPixels() const = 0;
  virtual bool hasSurface() const = 0;
  virtual PixelFormat pixelFormat() const = 0;

  // Clears the bitmap, sets format and size and allocates zeroed rows (format 3 rows are the width
  // rounded up to 4 bytes, format 5 rows are width x 4); a table is copied for format 3. Returns
  // whether pixels exist afterwards.
  virtual bool createPixels(PixelFormat format, int32_t width, int32_t height, const ColorTable* table) = 0;
  // Format, size and row bytes without pixels, for a bitmap that is decoded later.
  virtual void describe(PixelFormat format, int32_t width, int32_t height, int32_t rowBytes) = 0;
  virtual void setHasAlpha(bool hasAlpha) = 0;

  virtual void lockBits(bool forWrite) = 0;
  virtual void unlockBits() = 0;
  // Pixel base while locked, or null until the pixels have been made present.
  virtual uint8_t* pixels() = 0;
  // Makes the pixel buffer present and returns its base.
  virtual uint8_t* ensureDecoded() = 0;
  virtual void releasePixels() = 0;
};

}  // namespace codecs
