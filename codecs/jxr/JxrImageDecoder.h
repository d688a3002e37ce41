#pragma once

#include "codecs/jxr/JxrContainer.h"

#include <cstdint>

namespace codecs {

class BitmapSink;
class JxrImage;
class PlayerRules;

// Decodes a JPEG XR file held in memory into premultiplied 32-bit pixels, or reads only its header.
class JxrImageDecoder {
 public:
  // The bytes are neither copied nor owned; the bitmap may be null for a header-only use.
  JxrImageDecoder(const uint8_t* data, int32_t length, BitmapSink* bitmap, const PlayerRules& player);
  virtual ~JxrImageDecoder();
  JxrImageDecoder(const JxrImageDecoder&) = delete;
  JxrImageDecoder& operator=(const JxrImageDecoder&) = delete;

  // On success width, height and hasAlpha are valid; separateAlpha tells whether the file keeps its
  // alpha in a plane of its own.
  bool readHeader(bool* separateAlpha = nullptr);
  bool decode();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool hasAlpha() const { return hasAlpha_ != 0; }
  const JxrContainer* container() const { return container_; }

  // Block output callbacks; they find their decoder through the image's user data.
  static int32_t writeImageBlock(JxrImage* image, int32_t column, int32_t row, int32_t* samples);
  static int32_t writeAlphaBlock(JxrImage* image, int32_t column, int32_t row, int32_t* samples);

 private:
  // Base and stride in pixels of the target, creating and locking it on first use.
  int32_t targetPixels(JxrImage* image, uint32_t*& base, int32_t& stride);
  void bind(JxrImage* image, bool alphaPlane);
  // An offset and byte count lie within the data, in 64-bit arithmetic.
  bool inside(uint32_t offset, uint32_t count) const;
  void unlock();

  bool locked_ = false;
  BitmapSink* bitmap_;
  JxrContainer* container_ = nullptr;
  int32_t hasAlpha_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  const uint8_t* data_;
  int32_t length_;
  const PlayerRules& player_;
  JxrPixelFormat pixelFormat_ = kJxrNoPixelFormat;
};

// Converts decoded samples to 8-bit values in place, by the image's output bit depth and the
// container's pixel format.
void convertJxrSamples(JxrPixelFormat format, const JxrImage* image, int32_t count, int32_t colourChannels,
                       bool alpha, int32_t* samples, bool alphaPlane);
int32_t linearToSrgb8(int32_t value);

}  // namespace codecs
