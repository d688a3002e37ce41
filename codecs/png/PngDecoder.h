#pragma once

#include <cstddef>
#include <cstdint>

struct z_stream_s;

namespace codecs {

class BitmapSink;
class PlayerRules;

// Decodes one PNG image held in memory into premultiplied 32-bit pixels, or reads only its header.
class PngDecoder {
 public:
  // The bytes are neither copied nor owned; the bitmap may be null for a header-only use.
  PngDecoder(const uint8_t* data, int32_t length, BitmapSink* bitmap, const PlayerRules& player);
  virtual ~PngDecoder() = default;
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // Must come first; on success size, colour type, depth, interlace and the alpha flag are valid.
  bool readHeader();
  // Decodes into the bitmap; only after readHeader succeeded.
  bool decode();

  // Length of the next chunk's data with the position at that data, or -1 at IEND, at a damaged
  // chunk or at the end of the bytes.
  int32_t nextChunk(uint32_t& type);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool hasAlpha() const { return hasAlpha_; }
  int32_t colorType() const { return colorType_; }
  int32_t bitDepth() const { return bitDepth_; }
  bool interlaced() const { return interlaced_; }

 private:
  enum class ChunkWalk { Failed, NoImage, Built };

  // Where a pass's filtered rows lie in the inflate buffer.
  struct PassRows {
    std::size_t start;
    uint32_t rowLength;  // with the filter byte
    uint32_t rows;       // 0 for an empty pass
    uint32_t width;
  };

  ChunkWalk inflateChunks(uint8_t* buffer, uint32_t total, z_stream_s& stream, bool& zlibStarted);
  uint32_t passGeometry();
  void readGamma(const uint8_t* chunk);
  bool readTransparency(const uint8_t* chunk, int32_t length);
  void processPasses(uint8_t* buffer, uint32_t* words, uint8_t* zeroRow, uint32_t longestRow);
  // Unfilters a row (filter byte first) into out and returns the row whose bytes behind the filter
  // byte are the unfiltered ones: out, or the row itself under filter 0 and values above 4.
  const uint8_t* unfilterRow(const uint8_t* row, uint8_t* out, const uint8_t* previous, uint32_t rowLength) const;
  // Converts a pass row's first count pixels into stored words.
  void convertRow(const uint8_t* row, uint32_t count, uint32_t* words) const;
  // The word stored for an unpremultiplied pixel: colour key, gamma, then premultiplication.
  uint32_t storedValue(uint32_t argb) const;

  const uint8_t* data_;
  int32_t length_;
  uint32_t position_ = 0;
  BitmapSink* bitmap_;
  const PlayerRules& player_;
  uint32_t colorKey_ = 0;
  bool hasAlpha_ = false;
  bool headerRead_ = false;
  bool interlaced_ = false;
  // Gamma is active and changes some value (an identity table is skipped).
  bool applyGamma_ = false;
  int32_t pass_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t colorType_ = 0;
  int32_t bitDepth_ = 0;
  uint32_t rowLength_ = 0;
  uint32_t passRows_ = 0;
  uint32_t pixelBytes_ = 0;
  uint32_t passWidth_ = 0;
  // Bytes inflate has written into the buffer; the bytes behind them count as zero.
  uint32_t inflated_ = 0;
  PassRows passes_[8] = {};
  uint32_t palette_[256] = {};
  // Stored word of each sample value of grey and palette images, filled before the rows are converted.
  uint32_t sampleWords_[256] = {};
  uint8_t gamma_[256] = {};
  uint8_t* target_ = nullptr;
  int32_t targetWidth_ = 0;
  int32_t targetHeight_ = 0;
  int32_t targetRowBytes_ = 0;
};

}  // namespace codecs
