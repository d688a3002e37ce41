#include "codecs/png/PngDecoder.h"

#include "codecs/BitmapSink.h"
#include "codecs/CodecMemory.h"
#include "codecs/PlayerRules.h"
#include "codecs/png/PngCrc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace codecs {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

constexpr uint32_t chunkType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}

constexpr uint32_t kIHDR = chunkType("IHDR");
constexpr uint32_t kIDAT = chunkType("IDAT");
constexpr uint32_t kIEND = chunkType("IEND");
constexpr uint32_t kPLTE = chunkType("PLTE");
constexpr uint32_t kGAMA = chunkType("gAMA");
constexpr uint32_t kTRNS = chunkType("tRNS");

struct PassLayout {
  int32_t xStart, xStep, yStart, yStep;
};

// Pass 0 is the whole image; 1 to 7 are the Adam7 passes.
constexpr PassLayout kPasses[8] = {{0, 1, 0, 1}, {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8},
                                   {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

uint32_t readBig32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Scales a grey sample of the given depth to 8 bits.
uint32_t scaleGrey(uint32_t sample, int32_t depth) {
  switch (depth) {
    case 1: return sample ? 255 : 0;
    case 2: return sample * 0x55;
    case 4: return sample * 0x11;
    default: return sample;
  }
}

uint8_t paeth(int left, int up, int upperLeft) {
  const int pa = std::abs(up - upperLeft);
  const int pb = std::abs(left - upperLeft);
  const int pc = std::abs(left + up - 2 * upperLeft);
  return uint8_t(pa <= pb && pa <= pc ? left : pb <= pc ? up : upperLeft);
}

// The standard's four filters over one row of count bytes from raw into out, with up the
// unfiltered row above (zeros for a pass's first row). The left neighbours of the pixel being
// unfiltered stay in registers: a pixel's bytes are independent of each other, so they run side by
// side. Rows hold whole pixels.
template <uint32_t Bpp>
void unfilterBytes(uint8_t filter, const uint8_t* raw, uint8_t* out, const uint8_t* up, uint32_t count) {
  uint8_t left[Bpp];
  switch (filter) {
    case 1:
      for (uint32_t k = 0; k < Bpp; ++k)
        left[k] = out[k] = raw[k];
      for (uint32_t j = Bpp; j + Bpp <= count; j += Bpp)
        for (uint32_t k = 0; k < Bpp; ++k)
          left[k] = out[j + k] = uint8_t(raw[j + k] + left[k]);
      break;
    case 2:
      for (uint32_t j = 0; j < count; ++j)
        out[j] = uint8_t(raw[j] + up[j]);
      break;
    case 3:
      for (uint32_t k = 0; k < Bpp; ++k)
        left[k] = out[k] = uint8_t(raw[k] + (up[k] >> 1));
      for (uint32_t j = Bpp; j + Bpp <= count; j += Bpp)
        for (uint32_t k = 0; k < Bpp; ++k)
          left[k] = out[j + k] = uint8_t(raw[j + k] + ((left[k] + up[j + k]) >> 1));
      break;
    default:
      // Without a left neighbour the predictor is the byte above.
      for (uint32_t k = 0; k < Bpp; ++k)
        left[k] = out[k] = uint8_t(raw[k] + up[k]);
      for (uint32_t j = Bpp; j + Bpp <= count; j += Bpp)
        for (uint32_t k = 0; k < Bpp; ++k)
          left[k] = out[j + k] = uint8_t(raw[j + k] + paeth(left[k], up[j + k], up[j - Bpp + k]));
      break;
  }
}

}  // namespace

PngDecoder::PngDecoder(const uint8_t* data, int32_t length, BitmapSink* bitmap, const PlayerRules& player)
    : data_(data), length_(length), bitmap_(bitmap), player_(player) {}

int32_t PngDecoder::nextChunk(uint32_t& type) {
  if (!data_ || length_ <= 0)
    return -1;
  const uint32_t length = static_cast<uint32_t>(length_);
  if (position_ + 4 >= length || position_ + 4 < position_)
    return -1;
  uint32_t chunkLength = readBig32(data_ + position_);
  position_ += 4;
  if (position_ + 4 >= length)
    return -1;
  type = readBig32(data_ + position_);
  position_ += 4;
  uint32_t end = position_ + chunkLength;
  if (end < position_ || end >= length - 4)
    return -1;
  uint32_t crc = pngCrc(data_ + position_ - 4, chunkLength + 4);
  if (crc != readBig32(data_ + end) || type == kIEND)
    return -1;
  return static_cast<int32_t>(chunkLength);
}

bool PngDecoder::readHeader() {
  headerRead_ = false;
  if (!data_ || length_ < 9 || std::memcmp(data_, kSignature, 8) != 0)
    return false;
  position_ = 8;
  uint32_t type = 0;
  if (nextChunk(type) != 13 || type != kIHDR)
    return false;
  const uint8_t* ihdr = data_ + position_;
  position_ += 13 + 4;
  width_ = static_cast<int32_t>(readBig32(ihdr));
  height_ = static_cast<int32_t>(readBig32(ihdr + 4));
  if (width_ <= 0 || height_ <= 0 || !player_.isBitmapSizeAllowed(width_, height_))
    return false;
  bitDepth_ = ihdr[8];
  colorType_ = ihdr[9];
  bool depthValid = false;
  switch (colorType_) {
    case 0: depthValid = bitDepth_ == 1 || bitDepth_ == 2 || bitDepth_ == 4 || bitDepth_ == 8 || bitDepth_ == 16; break;
    case 3: depthValid = bitDepth_ == 1 || bitDepth_ == 2 || bitDepth_ == 4 || bitDepth_ == 8; break;
    case 2: depthValid = bitDepth_ == 8 || bitDepth_ == 16; break;
    case 4:
    case 6:
      depthValid = bitDepth_ == 8 || bitDepth_ == 16;
      hasAlpha_ = true;
      break;
    default: return false;
  }
  if (!depthValid || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1)
    return false;
  interlaced_ = ihdr[12] == 1;
  pass_ = interlaced_ ? 1 : 0;

  const uint32_t afterHeader = position_;
  for (int32_t chunkLength; (chunkLength = nextChunk(type)) >= 0;) {
    if (type == kTRNS)
      hasAlpha_ = true;
    position_ += static_cast<uint32_t>(chunkLength) + 4;
  }
  position_ = afterHeader;
  headerRead_ = true;
  return true;
}

uint32_t PngDecoder::passGeometry() {
  const PassLayout& layout = kPasses[pass_];
  int64_t passWidth = (int64_t(width_) - layout.xStart + layout.xStep - 1) / layout.xStep;
  int64_t rowBytes = (int64_t(bitDepth_) * passWidth + 7) / 8;
  int64_t rows = (int64_t(height_) - layout.yStart + layout.yStep - 1) / layout.yStep;
  int64_t sampleBytes = (bitDepth_ + 7) / 8;
  int64_t channels = colorType_ == 6 ? 4 : colorType_ == 4 ? 2 : colorType_ == 2 ? 3 : 1;
  rowBytes *= channels;
  pixelBytes_ = static_cast<uint32_t>(sampleBytes * channels);
  passWidth_ = static_cast<uint32_t>(passWidth);
  if (rows <= 0 || rowBytes <= 0) {
    passRows_ = 0;
    rowLength_ = 0;
    return 0;
  }
  passRows_ = static_cast<uint32_t>(rows);
  rowLength_ = static_cast<uint32_t>(rowBytes + 1);
  int64_t total = rows * (rowBytes + 1);
  // Never above 2^32: width x height stays below 2^29 and a pixel takes at most 8 bytes.
  return total > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(total);
}

void PngDecoder::readGamma(const uint8_t* chunk) {
  double g = readBig32(chunk) / 100000.0;
  double exponent = 1.0 / (g * 2.2);
  bool modern = player_.swfVersion() >= 13;
  if (modern && std::fabs(exponent - 1.0) < 0.05)
    exponent = 1.0;
  const double step = modern ? 255.0 : 256.0;
  bool identity = true;
  for (int i = 0; i < 256; ++i) {
    gamma_[i] = static_cast<uint8_t>(static_cast<int>(std::pow(i / step, exponent) * 255.0));
    identity = identity && gamma_[i] == i;
  }
  applyGamma_ = gamma_[255] != 0 && !identity;
}

bool PngDecoder::readTransparency(const uint8_t* chunk, int32_t length) {
  hasAlpha_ = true;
  switch (colorType_) {
    case 0: {
      if (length != 2)
        return false;
      // The whole 16-bit value is scaled, never masked to the depth: depth 1 keys white for any value
      // but 0, and a value past the depth's range keys a colour no pixel has.
      uint32_t grey = bitDepth_ == 16 ? chunk[0] : scaleGrey((uint32_t(chunk[0]) << 8) | chunk[1], bitDepth_);
      colorKey_ = 0xff000000u | grey * 0x010101u;
      return true;
    }
    case 2: {
      if (length != 6)
        return false;
      int lowOrHigh = bitDepth_ == 16 ? 0 : 1;
      colorKey_ = 0xff000000u | uint32_t(chunk[lowOrHigh]) << 16 | uint32_t(chunk[2 + lowOrHigh]) << 8 |
                  chunk[4 + lowOrHigh];
      return true;
    }
    case 3:
      if (length > 256)
        return false;
      for (int32_t i = 0; i < length; ++i)
        palette_[i] = (palette_[i] & 0x00ffffffu) | uint32_t(chunk[i]) << 24;
      return true;
    default: return true;
  }
}

bool PngDecoder::decode() {
  if (!headerRead_ || !bitmap_)
    return false;
  // Every pass's filtered rows lie one after another in one buffer.
  int64_t total = 0;
  uint32_t longestRow = 0;
  const int32_t firstPass = interlaced_ ? 1 : 0;
  const int32_t lastPass = interlaced_ ? 7 : 0;
  for (pass_ = firstPass; pass_ <= lastPass; ++pass_) {
    const uint32_t size = passGeometry();
    passes_[pass_] = {static_cast<std::size_t>(total), rowLength_, size ? passRows_ : 0, passWidth_};
    longestRow = rowLength_ > longestRow ? rowLength_ : longestRow;
    total += size;
  }
  pass_ = firstPass;
  // Sizes come from outside input: a total the heap cannot hold is a bad image, not a reason to stop.
  if (total > 0x7fffffff)
    return false;
  // Behind the rows: one row of converted words, a zero row, which stands for the row above a pass's
  // first row and for every row the data never reached, and two rows that take the unfiltered bytes
  // in turn, so that the filtered rows are only read once inflated. The filtered rows are not
  // zeroed: only what inflate leaves unwritten is, and only where a row needs it.
  const std::size_t wordsOffset = (static_cast<std::size_t>(total) + 3) & ~std::size_t(3);
  const std::size_t zeroRowOffset = wordsOffset + static_cast<std::size_t>(width_) * 4;
  // The heap's out-of-memory path may long-jump out of an allocation, so this frame owns its
  // resources through plain pointers and records and releases them explicitly.
  uint8_t* buffer = static_cast<uint8_t*>(systemAlloc(zeroRowOffset + 3 * std::size_t(longestRow), false));
  if (!buffer)
    return false;
  std::memset(buffer + zeroRowOffset, 0, longestRow);
  z_stream stream{};
  bool zlibStarted = false;
  inflated_ = 0;
  ChunkWalk walk = inflateChunks(buffer, static_cast<uint32_t>(total), stream, zlibStarted);
  if (zlibStarted)
    inflateEnd(&stream);
  if (walk == ChunkWalk::Built && !bitmap_->hasPixels() && !bitmap_->hasSurface()) {
    bitmap_->createPixels(PixelFormat::Argb32, width_, height_, nullptr);
    bitmap_->setHasAlpha(hasAlpha_);
    if (bitmap_->hasPixels() || bitmap_->hasSurface()) {
      bitmap_->lockBits(true);
      processPasses(buffer, reinterpret_cast<uint32_t*>(buffer + wordsOffset), buffer + zeroRowOffset, longestRow);
      bitmap_->unlockBits();
    }
  }
  systemFree(buffer);
  return walk != ChunkWalk::Failed;
}

PngDecoder::ChunkWalk PngDecoder::inflateChunks(uint8_t* buffer, uint32_t total, z_stream& stream,
                                                bool& zlibStarted) {
  uint32_t type = 0;
  int32_t chunkLength = nextChunk(type);
  if (chunkLength < 0)
    return ChunkWalk::NoImage;
  bool sawData = false;
  bool sawPalette = false;
  do {
    const uint8_t* chunk = data_ + position_;
    if (type == kIDAT) {
      sawData = true;
      if (!zlibStarted) {
        if (inflateInit(&stream) != Z_OK)
          return ChunkWalk::Failed;
        zlibStarted = true;
      }
      // An empty chunk is legal PNG; inflate would report it as no progress.
      if (chunkLength > 0) {
        stream.next_in = const_cast<Bytef*>(chunk);
        stream.avail_in = static_cast<uInt>(chunkLength);
        stream.next_out = buffer + inflated_;
        stream.avail_out = total - inflated_;
        int result = inflate(&stream, Z_SYNC_FLUSH);
        inflated_ = total - stream.avail_out;
        if (result != Z_OK && result != Z_STREAM_END)
          return ChunkWalk::Failed;
      }
    } else if (type == kPLTE) {
      if (chunkLength % 3 != 0 || chunkLength > 768)
        return ChunkWalk::Failed;
      int32_t entries = chunkLength / 3;
      for (int32_t i = 0; i < 256; ++i)
        palette_[i] = i < entries ? 0xff000000u | uint32_t(chunk[3 * i]) << 16 | uint32_t(chunk[3 * i + 1]) << 8 |
                                        chunk[3 * i + 2]
                                  : 0;
      sawPalette = true;
    } else if (type == kGAMA) {
      if (chunkLength != 4)
        return ChunkWalk::Failed;
      readGamma(chunk);
    } else if (type == kTRNS) {
      if (!readTransparency(chunk, chunkLength))
        return ChunkWalk::Failed;
    }
    position_ += static_cast<uint32_t>(chunkLength) + 4;
  } while ((chunkLength = nextChunk(type)) >= 0);

  if (!sawData)
    return ChunkWalk::NoImage;
  if (colorType_ == 3 && !sawPalette)
    return ChunkWalk::Failed;
  return ChunkWalk::Built;
}

void PngDecoder::processPasses(uint8_t* buffer, uint32_t* words, uint8_t* zeroRow, uint32_t longestRow) {
  target_ = bitmap_->pixels();
  if (!target_ && bitmap_->pixelFormat() != PixelFormat::Surface)
    target_ = bitmap_->ensureDecoded();
  if (!target_)
    return;
  targetWidth_ = bitmap_->width();
  targetHeight_ = bitmap_->height();
  targetRowBytes_ = bitmap_->rowBytes();
  if (colorType_ == 0 || colorType_ == 3) {
    for (uint32_t sample = 0; sample < 256; ++sample)
      sampleWords_[sample] =
          storedValue(colorType_ == 3 ? palette_[sample] : 0xff000000u | scaleGrey(sample, bitDepth_) * 0x010101u);
  }
  const int32_t firstPass = interlaced_ ? 1 : 0;
  const int32_t lastPass = interlaced_ ? 7 : 0;
  for (pass_ = firstPass; pass_ <= lastPass; ++pass_) {
    const PassRows& rows = passes_[pass_];
    const PassLayout& layout = kPasses[pass_];
    if (rows.rows == 0 || layout.xStart >= targetWidth_)
      continue;
    // Samples past the bitmap's width are dropped.
    uint32_t count = static_cast<uint32_t>((targetWidth_ - layout.xStart + layout.xStep - 1) / layout.xStep);
    if (count > rows.width)
      count = rows.width;
    const uint8_t* previous = zeroRow;
    uint8_t* unfiltered[2] = {zeroRow + longestRow, zeroRow + 2 * std::size_t(longestRow)};
    for (uint32_t r = 0; r < rows.rows; ++r) {
      const int64_t imageY = int64_t(layout.yStart) + int64_t(r) * layout.yStep;
      if (imageY >= targetHeight_)
        break;
      const std::size_t start = rows.start + std::size_t(r) * rows.rowLength;
      const uint8_t* row = zeroRow;
      if (start < inflated_) {
        // The row the data ends in: inflate never wrote the rest of it.
        if (start + rows.rowLength > inflated_)
          std::memset(buffer + inflated_, 0, start + rows.rowLength - inflated_);
        row = unfilterRow(buffer + start, unfiltered[r & 1], previous, rows.rowLength);
      }
      convertRow(row + 1, count, words);
      uint8_t* out = target_ + imageY * targetRowBytes_ + int64_t(layout.xStart) * 4;
      if (layout.xStep == 1) {
        std::memcpy(out, words, std::size_t(count) * 4);
      } else {
        for (uint32_t i = 0; i < count; ++i, out += 4 * layout.xStep)
          std::memcpy(out, words + i, 4);
      }
      previous = row;
    }
  }
}

const uint8_t* PngDecoder::unfilterRow(const uint8_t* row, uint8_t* out, const uint8_t* previous,
                                       uint32_t rowLength) const {
  const uint8_t filter = row[0];
  // Filter 0 and values above 4 leave the bytes as they are.
  if (filter == 0 || filter > 4)
    return row;
  const uint8_t* raw = row + 1;
  const uint8_t* up = previous + 1;
  const uint32_t count = rowLength - 1;
  // Depths of 8 and 16 have whole-byte pixels; smaller depths count as one-byte pixels.
  switch (pixelBytes_) {
    case 1: unfilterBytes<1>(filter, raw, out + 1, up, count); break;
    case 2: unfilterBytes<2>(filter, raw, out + 1, up, count); break;
    case 3: unfilterBytes<3>(filter, raw, out + 1, up, count); break;
    case 4: unfilterBytes<4>(filter, raw, out + 1, up, count); break;
    case 6: unfilterBytes<6>(filter, raw, out + 1, up, count); break;
    default: unfilterBytes<8>(filter, raw, out + 1, up, count); break;
  }
  return out;
}

void PngDecoder::convertRow(const uint8_t* row, uint32_t count, uint32_t* words) const {
  const int32_t depth = bitDepth_;
  const uint32_t step = depth == 16 ? 2 : 1;
  switch (colorType_) {
    case 0:
    case 3:
      if (depth >= 8) {
        for (uint32_t i = 0; i < count; ++i)
          words[i] = sampleWords_[row[i * step]];
      } else {
        // Samples lie most significant first in each byte.
        const uint32_t mask = (1u << depth) - 1;
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t bit = i * static_cast<uint32_t>(depth);
          words[i] = sampleWords_[(row[bit >> 3] >> (8 - depth - (bit & 7))) & mask];
        }
      }
      return;
    case 4:
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = row + i * 2 * step;
        words[i] = uint32_t(p[step]) << 24 | uint32_t(p[0]) * 0x010101u;
      }
      break;
    case 2:
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = row + i * 3 * step;
        words[i] = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[step]) << 8 | p[2 * step];
      }
      break;
    default:
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = row + i * 4 * step;
        words[i] = uint32_t(p[3 * step]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[step]) << 8 | p[2 * step];
      }
      break;
  }
  if (colorKey_ || applyGamma_) {
    for (uint32_t i = 0; i < count; ++i)
      words[i] = storedValue(words[i]);
    return;
  }
  if (colorType_ == 2)
    return;
  // Premultiplication without branches: alpha 255 multiplies by 256 and so keeps the colour, alpha 0
  // clears it. Red and blue share one multiplication.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t argb = words[i];
    const uint32_t a = argb >> 24;
    const uint32_t factor = a + ((a + 1) >> 8);
    words[i] = a << 24 | ((((argb & 0x00ff00ffu) * factor) >> 8) & 0x00ff00ffu) |
               ((((argb & 0x0000ff00u) * factor) >> 8) & 0x0000ff00u);
  }
}

uint32_t PngDecoder::storedValue(uint32_t argb) const {
  if (colorKey_ && (argb & 0x00ffffffu) == (colorKey_ & 0x00ffffffu))
    return 0;
  if (applyGamma_)
    argb = (argb & 0xff000000u) | uint32_t(gamma_[(argb >> 16) & 0xff]) << 16 |
           uint32_t(gamma_[(argb >> 8) & 0xff]) << 8 | gamma_[argb & 0xff];
  const uint32_t a = argb >> 24;
  if (a == 255)
    return argb;
  if (a == 0)
    return 0;
  return a << 24 | ((((argb >> 16) & 0xff) * a) >> 8) << 16 | ((((argb >> 8) & 0xff) * a) >> 8) << 8 |
         (((argb & 0xff) * a) >> 8);
}

}  // namespace codecs
