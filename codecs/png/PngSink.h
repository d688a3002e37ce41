#pragma once

#include <cstdint>

namespace codecs {

class PixelSurface;

// Where the PNG encoder writes. The script BitmapData.encode implements it over its ByteArray.
class PngSink {
 public:
  virtual ~PngSink() = default;

  virtual bool begin(PixelSurface& surface) = 0;
  virtual bool write(const uint8_t* bytes, uint32_t count) = 0;
  virtual uint32_t tell() = 0;
  virtual void seek(uint32_t position) = 0;
  // The encoder's result.
  virtual bool finish() = 0;
};

}  // namespace codecs
