#include "codecs/gif/GifDecoder.h"

#include "codecs/CodecMemory.h"

#include <cstring>

namespace codecs {

namespace {

constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxCodeBits = 12;

uint16_t readLittle16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

struct GifDecoder::LzwWork {
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t stack[kMaxCodes];
  uint8_t block[255];
  uint16_t bitsLeft;
  uint16_t bitIndex;
};

GifDecoder::GifDecoder(const uint8_t* data, int32_t length, BitmapSink* bitmap)
    : length_(length), data_(data), bitmap_(bitmap),
      work_(static_cast<LzwWork*>(systemAlloc(sizeof(LzwWork), true))) {}

GifDecoder::~GifDecoder() {
  systemFree(work_);
}

int32_t GifDecoder::readSubBlock(uint8_t* destination) {
  if (!data_ || position_ >= static_cast<uint32_t>(length_ < 0 ? 0 : length_))
    return -1;
  int32_t count = data_[position_++];
  if (count == 0)
    return 0;
  if (uint64_t(position_) + count > static_cast<uint32_t>(length_))
    return -1;
  std::memcpy(destination, data_ + position_, static_cast<std::size_t>(count));
  position_ += static_cast<uint32_t>(count);
  return count;
}

bool GifDecoder::readColorTable(int32_t count, ColorTable& table) {
  table.count = count;
  std::memset(table.entries, 0, sizeof table.entries);
  for (int32_t i = 0; i < count; ++i) {
    if (uint64_t(position_) + 3 > static_cast<uint32_t>(length_))
      return false;
    const uint8_t* rgb = data_ + position_;
    table.entries[i] = 0xff000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    position_ += 3;
  }
  return true;
}

bool GifDecoder::readHeader() {
  headerRead_ = false;
  if (!data_ || !work_ || length_ < 13)
    return false;
  if (std::memcmp(data_, "GIF87a", 6) != 0 && std::memcmp(data_, "GIF89a", 6) != 0)
    return false;
  screenWidth_ = readLittle16(data_ + 6);
  screenHeight_ = readLittle16(data_ + 8);
  uint8_t flags = data_[10];
  backgroundIndex_ = data_[11];
  position_ = 13;
  if (flags & 0x80) {
    globalTableSize_ = 2 << (flags & 7);
    if (!readColorTable(globalTableSize_, globalTable_))
      return false;
  }
  headerRead_ = true;
  return true;
}

bool GifDecoder::decode() {
  if (!headerRead_)
    return false;
  uint8_t block[255];
  for (;;) {
    if (position_ >= static_cast<uint32_t>(length_))
      return false;
    uint8_t introducer = data_[position_++];
    if (introducer == 0x2c) {
      if (uint64_t(position_) + 9 > static_cast<uint32_t>(length_))
        return false;
      const uint8_t* d = data_ + position_;
      int32_t left = readLittle16(d), top = readLittle16(d + 2);
      int32_t width = readLittle16(d + 4), height = readLittle16(d + 6);
      uint8_t flags = d[8];
      position_ += 9;
      if (flags & 0x80) {
        ColorTable local;
        if (!readColorTable(2 << (flags & 7), local))
          return false;
        return decodeImage(left, top, width, height, local, flags & 0x40);
      }
      return decodeImage(left, top, width, height, globalTable_, flags & 0x40);
    }
    if (introducer != 0x21)
      return false;
    if (position_ >= static_cast<uint32_t>(length_))
      return false;
    uint8_t label = data_[position_++];
    if (label == 0xf9) {
      if (readSubBlock(block) != 4)
        return false;
      if (block[0] & 1)
        transparentIndex_ = block[3];
    }
    for (int32_t count; (count = readSubBlock(block)) != 0;)
      if (count < 0)
        return false;
  }
}

int32_t GifDecoder::readCode(int32_t bitCount) {
  int32_t code = 0;
  for (int32_t i = 0; i < bitCount; ++i) {
    if (work_->bitsLeft == 0) {
      int32_t count = readSubBlock(work_->block);
      if (count == 0)
        return -1;
      if (count < 0)
        return -2;
      work_->bitsLeft = static_cast<uint16_t>(count * 8);
      work_->bitIndex = 0;
    }
    int32_t bit = (work_->block[work_->bitIndex >> 3] >> (work_->bitIndex & 7)) & 1;
    code |= bit << i;
    ++work_->bitIndex;
    --work_->bitsLeft;
  }
  return code;
}

bool GifDecoder::decodeImage(int32_t left, int32_t top, int32_t width, int32_t height, ColorTable& table,
                             bool interlaced) {
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  if (bitmap_) {
    if (!bitmap_->hasPixels() && !bitmap_->hasSurface()) {
      if (transparentIndex_ >= 0)
        table.entries[transparentIndex_] = 0;
      bitmap_->createPixels(PixelFormat::Indexed8, screenWidth_, screenHeight_, &table);
      if (transparentIndex_ >= 0)
        bitmap_->setHasAlpha(true);
      if (!bitmap_->hasPixels() && !bitmap_->hasSurface())
        return false;
    }
    // Indices are bytes: a bitmap of another format cannot take them.
    if (bitmap_->pixelFormat() != PixelFormat::Indexed8)
      return false;
    bitmap_->lockBits(true);
    pixels = bitmap_->pixels();
    if (!pixels)
      pixels = bitmap_->ensureDecoded();
    rowBytes = bitmap_->rowBytes();
    if (pixels) {
      int32_t fillWidth = screenWidth_ < bitmap_->width() ? screenWidth_ : bitmap_->width();
      int32_t fillHeight = screenHeight_ < bitmap_->height() ? screenHeight_ : bitmap_->height();
      for (int32_t y = 0; y < fillHeight; ++y)
        std::memset(pixels + static_cast<std::size_t>(y) * rowBytes, backgroundIndex_,
                    static_cast<std::size_t>(fillWidth < 0 ? 0 : fillWidth));
    }
  }
  bool ok = decodeCodes(left, top, width, height, table, interlaced, pixels, rowBytes);
  if (bitmap_)
    bitmap_->unlockBits();
  return ok;
}

bool GifDecoder::decodeCodes(int32_t left, int32_t top, int32_t width, int32_t height, const ColorTable& table,
                             bool interlaced, uint8_t* pixels, int32_t rowBytes) {
  work_->bitsLeft = 0;
  work_->bitIndex = 0;
  if (position_ >= static_cast<uint32_t>(length_))
    return false;
  const int32_t minimumSize = data_[position_++];
  // Larger minimum sizes would put the first table entries past the 4096 codes.
  if (minimumSize > kMaxCodeBits - 1)
    return false;
  const int32_t clear = 1 << minimumSize;
  const int32_t end = clear + 1;
  int32_t nextFree = clear + 2;
  int32_t codeWidth = minimumSize + 1;
  int32_t previous = -1;

  const int32_t drawWidth = pixels ? (screenWidth_ < bitmap_->width() ? screenWidth_ : bitmap_->width()) : 0;
  const int32_t drawHeight = pixels ? (screenHeight_ < bitmap_->height() ? screenHeight_ : bitmap_->height()) : 0;
  const uint32_t indexMask = static_cast<uint32_t>(table.count - 1);
  int64_t x = 0;
  int64_t y = 0;
  int32_t pass = 1;
  auto output = [&](uint8_t character) {
    int64_t px = left + x, py = top + y;
    if (px < drawWidth && py < drawHeight)
      pixels[py * rowBytes + px] = uint8_t(character & indexMask);
    if (++x < width)
      return;
    x = 0;
    if (!interlaced) {
      ++y;
      return;
    }
    static constexpr int32_t kStep[5] = {0, 8, 8, 4, 2};
    static constexpr int32_t kStart[5] = {0, 0, 4, 2, 1};
    y += kStep[pass];
    while (y >= height && pass < 4)
      y = kStart[++pass];
  };

  for (;;) {
    int32_t code = readCode(codeWidth);
    if (code == -1)
      return true;
    if (code == -2)
      return false;
    if (code == end) {
      for (;;) {
        code = readCode(codeWidth);
        if (code == -1)
          return true;
        if (code == -2)
          return false;
      }
    }
    if (code == clear) {
      codeWidth = minimumSize + 1;
      nextFree = clear + 2;
      previous = -1;
      continue;
    }
    // Collect the code's string on the stack, last character first.
    int32_t depth = 0;
    int32_t walk = code;
    // A code past the table is the previous code's string and that string's first character, which
    // is known only once the walk is done: its place at the bottom of the stack is held until then.
    const bool repeatsFirst = code >= nextFree;
    if (repeatsFirst) {
      if (previous < 0)
        return false;
      ++depth;
      walk = previous;
    }
    while (walk >= clear + 2) {
      if (depth >= kMaxCodes || walk >= kMaxCodes)
        return false;
      work_->stack[depth++] = work_->suffix[walk];
      walk = work_->prefix[walk];
    }
    if (depth >= kMaxCodes)
      return false;
    work_->stack[depth++] = uint8_t(walk);
    const int32_t first = walk;
    if (repeatsFirst)
      work_->stack[0] = uint8_t(first);
    if (previous >= 0) {
      if (nextFree >= kMaxCodes)
        return false;
      work_->prefix[nextFree] = uint16_t(previous);
      work_->suffix[nextFree] = uint8_t(first);
      ++nextFree;
      if (codeWidth < kMaxCodeBits && nextFree >= (1 << codeWidth))
        ++codeWidth;
    }
    while (depth > 0)
      output(work_->stack[--depth]);
    previous = code;
  }
}

}  // namespace codecs
