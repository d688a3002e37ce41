#pragma once

#include "codecs/BitmapSink.h"

#include <cstdint>

namespace codecs {

// Decodes the first image of a GIF87a or GIF89a file held in memory into an 8-bit indexed bitmap the
// size of the logical screen, or reads only the header.
class GifDecoder {
 public:
  // The bytes are neither copied nor owned; the bitmap may be null for a header-only use.
  GifDecoder(const uint8_t* data, int32_t length, BitmapSink* bitmap);
  virtual ~GifDecoder();
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  bool readHeader();
  // Decodes the first image; only after readHeader succeeded.
  bool decode();

  uint16_t screenWidth() const { return screenWidth_; }
  uint16_t screenHeight() const { return screenHeight_; }
  int16_t transparentIndex() const { return transparentIndex_; }
  uint8_t backgroundIndex() const { return backgroundIndex_; }
  const ColorTable& globalTable() const { return globalTable_; }

 private:
  struct LzwWork;

  int32_t readSubBlock(uint8_t* destination);
  bool readColorTable(int32_t count, ColorTable& table);
  int32_t readCode(int32_t bitCount);
  bool decodeImage(int32_t left, int32_t top, int32_t width, int32_t height, ColorTable& table, bool interlaced);
  bool decodeCodes(int32_t left, int32_t top, int32_t width, int32_t height, const ColorTable& table,
                   bool interlaced, uint8_t* pixels, int32_t rowBytes);

  uint32_t position_ = 0;
  int32_t length_;
  const uint8_t* data_;
  BitmapSink* bitmap_;
  LzwWork* work_;
  bool headerRead_ = false;
  uint16_t screenWidth_ = 0;
  uint16_t screenHeight_ = 0;
  uint8_t backgroundIndex_ = 0;
  int32_t globalTableSize_ = 0;
  int16_t transparentIndex_ = -1;
  ColorTable globalTable_;
};

}  // namespace codecs
