#include "codecs/jxr/JxrImage.h"

#include "codecs/CodecMemory.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace codecs {

namespace {

constexpr JxrPixelFormatInfo rgb(uint8_t depth, uint8_t channels = 3) {
  return {JXR_RGB, depth, channels, channels == 4};
}
constexpr JxrPixelFormatInfo of(uint8_t color, uint8_t depth, uint8_t channels, bool alpha) {
  return {color, depth, channels, alpha};
}

constexpr JxrPixelFormatInfo kFormats[79] = {
    rgb(JXR_BD8), rgb(JXR_BD8), rgb(JXR_BD8), rgb(JXR_BD16), rgb(JXR_BD16S), rgb(JXR_BD16F), rgb(JXR_BD32S),
    rgb(JXR_BD16S), rgb(JXR_BD16F), rgb(JXR_BD32S), rgb(JXR_BD32F),
    // 11-19: with alpha
    rgb(JXR_BD8, 4), rgb(JXR_BD16, 4), rgb(JXR_BD16S, 4), rgb(JXR_BD16F, 4), rgb(JXR_BD32S, 4), rgb(JXR_BD32F, 4),
    rgb(JXR_BD8, 4), rgb(JXR_BD16, 4), rgb(JXR_BD32F, 4),
    // 20-23: CMYK
    of(JXR_CMYK, JXR_BD8, 4, false), of(JXR_CMYK, JXR_BD8, 5, true), of(JXR_CMYK, JXR_BD16, 4, false),
    of(JXR_CMYK, JXR_BD16, 5, true),
    // 24-47: n channels
    of(JXR_NCOMPONENT, JXR_BD8, 3, false), of(JXR_NCOMPONENT, JXR_BD8, 4, false), of(JXR_NCOMPONENT, JXR_BD8, 5, false),
    of(JXR_NCOMPONENT, JXR_BD8, 6, false), of(JXR_NCOMPONENT, JXR_BD8, 7, false), of(JXR_NCOMPONENT, JXR_BD8, 8, false),
    of(JXR_NCOMPONENT, JXR_BD8, 4, true), of(JXR_NCOMPONENT, JXR_BD8, 5, true), of(JXR_NCOMPONENT, JXR_BD8, 6, true),
    of(JXR_NCOMPONENT, JXR_BD8, 7, true), of(JXR_NCOMPONENT, JXR_BD8, 8, true), of(JXR_NCOMPONENT, JXR_BD8, 9, true),
    of(JXR_NCOMPONENT, JXR_BD16, 3, false), of(JXR_NCOMPONENT, JXR_BD16, 4, false),
    of(JXR_NCOMPONENT, JXR_BD16, 5, false), of(JXR_NCOMPONENT, JXR_BD16, 6, false),
    of(JXR_NCOMPONENT, JXR_BD16, 7, false), of(JXR_NCOMPONENT, JXR_BD16, 8, false),
    of(JXR_NCOMPONENT, JXR_BD16, 4, true), of(JXR_NCOMPONENT, JXR_BD16, 5, true), of(JXR_NCOMPONENT, JXR_BD16, 6, true),
    of(JXR_NCOMPONENT, JXR_BD16, 7, true), of(JXR_NCOMPONENT, JXR_BD16, 8, true), of(JXR_NCOMPONENT, JXR_BD16, 9, true),
    // 48-54: grey and black-and-white
    of(JXR_YONLY, JXR_BD8, 1, false), of(JXR_YONLY, JXR_BD16, 1, false), of(JXR_YONLY, JXR_BD16S, 1, false),
    of(JXR_YONLY, JXR_BD16F, 1, false), of(JXR_YONLY, JXR_BD32S, 1, false), of(JXR_YONLY, JXR_BD32F, 1, false),
    of(JXR_YONLY, JXR_BD1WHITE1, 1, false),
    // 55-58
    rgb(JXR_BD5), rgb(JXR_BD565), rgb(JXR_BD10), of(JXR_RGBE, JXR_BD8, 3, false),
    // 59-62: direct CMYK
    of(JXR_CMYKDIRECT, JXR_BD8, 4, false), of(JXR_CMYKDIRECT, JXR_BD16, 4, false), of(JXR_CMYKDIRECT, JXR_BD8, 5, true),
    of(JXR_CMYKDIRECT, JXR_BD16, 5, true),
    // 63-78: YCC
    of(JXR_YUV420, JXR_BD8, 3, false), of(JXR_YUV422, JXR_BD8, 3, false), of(JXR_YUV422, JXR_BD10, 3, false),
    of(JXR_YUV422, JXR_BD16, 3, false), of(JXR_YUV444, JXR_BD8, 3, false), of(JXR_YUV444, JXR_BD10, 3, false),
    of(JXR_YUV444, JXR_BD16, 3, false), of(JXR_YUV444, JXR_BD16S, 3, false), of(JXR_YUV420, JXR_BD8, 4, true),
    of(JXR_YUV422, JXR_BD8, 4, true), of(JXR_YUV422, JXR_BD10, 4, true), of(JXR_YUV422, JXR_BD16, 4, true),
    of(JXR_YUV444, JXR_BD8, 4, true), of(JXR_YUV444, JXR_BD10, 4, true), of(JXR_YUV444, JXR_BD16, 4, true),
    of(JXR_YUV444, JXR_BD16S, 4, true),
};

constexpr uint8_t kSignature[8] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0};

}  // namespace

const JxrPixelFormatInfo* jxrPixelFormatInfo(JxrPixelFormat format) {
  return format >= 0 && format < 79 ? &kFormats[format] : nullptr;
}

// ---- creation ----

JxrImage* JxrImage::newContext() {
  void* memory = systemAlloc(sizeof(JxrImage), true);
  return memory ? new (memory) JxrImage() : nullptr;
}

JxrImage* JxrImage::createForEncoding(uint32_t width, uint32_t height, JxrWindow window) {
  if (width == 0 || height == 0)
    return nullptr;
  if (window[0] == 1) {
    if ((width + window[2] + window[4]) % 16 != 0 || (height + window[1] + window[3]) % 16 != 0)
      return nullptr;
  } else {
    window[1] = 0;
    window[2] = 0;
    window[3] = static_cast<uint8_t>((16 - height % 16) % 16);
    window[4] = static_cast<uint8_t>((16 - width % 16) % 16);
  }
  JxrImage* image = newContext();
  if (!image)
    return nullptr;
  image->widthMinus1_ = width - 1;
  image->heightMinus1_ = height - 1;
  image->extendedWidth_ = width + window[2] + window[4];
  image->extendedHeight_ = height + window[1] + window[3];
  image->numLpQps_ = 1;
  image->numHpQps_ = 1;
  image->planeFlags_ = static_cast<uint8_t>((image->planeFlags_ & 0xC1) | 0x2A);
  for (int i = 0; i < 4; ++i)
    image->margins_[i] = window[1 + i];
  return image;
}

JxrImage::~JxrImage() {
  if (alpha_)
    destroy(alpha_);
  if (!isAlphaPlane_) {
    systemFree(indexTable_);
    if (ownsTileArrays_) {
      systemFree(tileRowSizes_);
      systemFree(tileColumnSizes_);
    }
  }
}

void JxrImage::destroy(JxrImage* image) {
  if (!image)
    return;
  image->~JxrImage();
  systemFree(image);
}

// ---- parameters ----

void JxrImage::setOutputColorFormat(uint32_t format) {
  if (error_)
    return;
  requestedOutputFormat_ = format;
  if (format > 8) {
    // The later header or conformance checks refuse the image; nothing is printed here.
    return;
  }
  if (format >= 1)
    format_ = static_cast<uint8_t>(format_ | format << 4);
}

void JxrImage::setOutputBitDepth(uint32_t depth) {
  if (error_ || depth > 15)
    return;
  format_ = static_cast<uint8_t>((format_ & 0xF0) | depth);
}

void JxrImage::setBandsPresent(uint32_t bands) {
  if (error_)
    return;
  bands_ = alphaBands_ = static_cast<uint8_t>(bands);
}

#define JXR_FLAG_SETTER(name, limit, action) \
  void JxrImage::name(uint32_t value) {      \
    if (error_)                              \
      return;                                \
    if (value > (limit)) {                   \
      fail(JXR_ERR_ARGUMENT);                \
      return;                                \
    }                                        \
    action;                                  \
  }

JXR_FLAG_SETTER(setFrequencyMode, 1, flags1_ = static_cast<uint8_t>(value ? flags1_ | 0x44 : flags1_ & ~0x40))
JXR_FLAG_SETTER(setAlphaPlane, 1, flags2_ = static_cast<uint8_t>((flags2_ & ~1) | value))
JXR_FLAG_SETTER(setLongWord, 1, flags2_ = static_cast<uint8_t>((flags2_ & ~0x40) | value << 6))
JXR_FLAG_SETTER(setProfile, 255, profile_ = static_cast<uint8_t>(value))
JXR_FLAG_SETTER(setLevel, 255, level_ = static_cast<uint8_t>(value))
JXR_FLAG_SETTER(setTrimFlexbits, 15, trim_ = static_cast<uint8_t>((trim_ & 0xF0) | value))
JXR_FLAG_SETTER(setOverlapMode, 3, flags1_ = static_cast<uint8_t>((flags1_ & ~3) | value))
#undef JXR_FLAG_SETTER

void JxrImage::setHardTiling(int32_t flag) {
  if (!error_)
    hardTiling_ = flag;
}

void JxrImage::setImageOffset(uint32_t offset) {
  if (!error_)
    imageOffset_ = offset;
}

void JxrImage::setTileColumnCount(uint32_t count) {
  if (error_)
    return;
  if (count == 0 || count > 4096)
    return fail(JXR_ERR_ARGUMENT);
  tileColumns_ = count;
  if (count > 1)
    flags1_ |= 0x84;
}

void JxrImage::setTileRowCount(uint32_t count) {
  if (error_)
    return;
  if (count == 0 || count > 4096)
    return fail(JXR_ERR_ARGUMENT);
  tileRows_ = count;
  if (count > 1)
    flags1_ |= 0x84;
}

void JxrImage::splitTiles(uint32_t* array, uint32_t count, uint32_t macroblocks) {
  uint32_t each = count ? macroblocks / count : 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    array[i] = each;
    array[count + i] = sum;
    sum += each;
  }
  if (count > 0) {
    array[count - 1] = macroblocks - sum;
    array[2 * count - 1] = sum;
  }
}

void JxrImage::setTileColumnWidths(uint32_t* widths) {
  if (error_)
    return;
  if (!widths)
    return fail(JXR_ERR_ARGUMENT);
  tileColumnSizes_ = widths;
  if (widths[0] == 0)
    splitTiles(widths, tileColumns_, extendedWidth_ / 16);
}

void JxrImage::setTileRowHeights(uint32_t* heights) {
  if (error_)
    return;
  if (!heights)
    return fail(JXR_ERR_ARGUMENT);
  tileRowSizes_ = heights;
  if (heights[0] == 0)
    splitTiles(heights, tileRows_, extendedHeight_ / 16);
}

void JxrImage::setChannelQuantizers(const uint8_t* quantizers) {
  if (error_)
    return;
  uint8_t scaled = bands_ != 0 ? 1 : 0;
  uint32_t mode = channels_ == 1 ? 0 : 2;
  dcMode_ = lpMode_ = hpMode_ = mode;
  planeFlags_ = static_cast<uint8_t>((planeFlags_ & 0xC0) | 0x2A);
  numLpQps_ = numHpQps_ = 1;
  for (uint32_t i = 0; i < channels_ && i < 16; ++i) {
    dcQp_[i] = lpQp_[i][0] = hpQp_[i][0] = quantizers[i];
    if (quantizers[i] != 0)
      scaled = 1;
  }
  planeFlags_ |= scaled;
}

void JxrImage::setLossless() {
  if (error_)
    return;
  const uint8_t zeros[16] = {};
  setChannelQuantizers(zeros);
  if (channels_ == 3)
    dcMode_ = lpMode_ = hpMode_ = 1;
  else if (channels_ == 1)
    dcMode_ = lpMode_ = hpMode_ = 0;
}

void JxrImage::setUniformQuantizer(uint32_t quantizer) {
  if (error_)
    return;
  dcMode_ = lpMode_ = hpMode_ = 0;
  planeFlags_ = static_cast<uint8_t>((planeFlags_ & 0xC0) | 0x2A);
  if (quantizer != 0 || bands_ != 0)
    planeFlags_ |= 1;
  numLpQps_ = numHpQps_ = 1;
  for (int i = 0; i < 16; ++i)
    dcQp_[i] = lpQp_[i][0] = hpQp_[i][0] = static_cast<uint8_t>(quantizer);
}

void JxrImage::setContainerParameters(JxrPixelFormat format, uint32_t width, uint32_t height, bool separateAlpha,
                                      uint32_t, uint32_t, bool skipColorCheck) {
  if (error_)
    return;
  const JxrPixelFormatInfo* info = jxrPixelFormatInfo(format);
  if (!info)
    return fail(JXR_ERR_ARGUMENT);
  containerWidth_ = width;
  containerHeight_ = height;
  containerSeparateAlpha_ = separateAlpha;
  skipColorCheck_ = skipColorCheck;
  containerAlpha_ = info->alpha;
  containerBitDepth_ = info->bitDepth;
  containerColorFormat_ = info->colorFormat;
  containerChannels_ = info->channels;
}

void JxrImage::setInternalColorFormat(uint32_t format, uint32_t channels) {
  if (error_)
    return;
  internalFormat_ = static_cast<uint8_t>(format);
  switch (format) {
    case JXR_YONLY:
      channels_ = 1;
      break;
    case JXR_YUV420:
    case JXR_YUV422:
    case JXR_YUV444:
      channels_ = 3;
      break;
    case JXR_YUVK:
      channels_ = 4;
      break;
    default:
      channels_ = static_cast<uint8_t>(channels);
      break;
  }
}

void JxrImage::setBlockOutputCallback(JxrBlockCallback callback) {
  if (!error_)
    output_ = callback;
}
void JxrImage::setBlockInputCallback(JxrBlockCallback callback) {
  if (!error_)
    input_ = callback;
}
void JxrImage::setUserData(void* user) {
  if (!error_)
    user_ = user;
}
void* JxrImage::userData() const { return error_ ? nullptr : user_; }
void JxrImage::setSelectedTileRow(int32_t row) {
  if (!error_)
    selectedTileRow_ = row;
}

uint32_t JxrImage::tileColumnWidth(uint32_t i) const {
  if (error_ || i > tileColumns_)
    return 0;
  if (i < tileColumns_)
    return tileColumnSizes_ ? tileColumnSizes_[i] : (i == 0 ? extendedWidth_ / 16 : 0);
  uint32_t start = i == 0 || !tileColumnSizes_ ? 0 : tileColumnSizes_[tileColumns_ + i - 1];
  return extendedWidth_ / 16 - start;
}

uint32_t JxrImage::tileRowHeight(uint32_t i) const {
  if (error_ || i > tileRows_)
    return 0;
  if (i < tileRows_)
    return tileRowSizes_ ? tileRowSizes_[i] : (i == 0 ? extendedHeight_ / 16 : 0);
  uint32_t start = i == 0 || !tileRowSizes_ ? 0 : tileRowSizes_[tileRows_ + i - 1];
  return extendedHeight_ / 16 - start;
}

// ---- conformance ----

int32_t JxrImage::checkProfile(bool adjust) {
  if (error_)
    return error_;
  uint32_t p = profile_;
  if (adjust)
    p = p <= 44 ? 44 : p <= 55 ? 55 : p <= 66 ? 66 : p <= 111 ? 111 : p;
  const uint32_t depth = format_ & 0x0F;
  const uint32_t requested = requestedOutputFormat_;
  auto baseline = [&]() {
    return (channels_ == 1 || channels_ == 3) && !alpha_ && depth != JXR_BD16F && depth != JXR_BD32S &&
           depth != JXR_BD32F && (requested == JXR_YONLY || requested == JXR_RGB);
  };
  switch (p) {
    case 111:
      return 0;
    case 66:
      return requested == JXR_YUV420 || requested == JXR_YUV422 || requested == JXR_YUV444 ||
                     requested == JXR_CMYKDIRECT
                 ? JXR_ERR_ARGUMENT
                 : 0;
    case 55:
      return baseline() ? 0 : JXR_ERR_ARGUMENT;
    case 44:
      if (!baseline() || (flags1_ & 3) == 2 || (flags2_ & 0x40) || depth == JXR_BD16 || depth == JXR_BD16S ||
          depth == JXR_BD16F || depth == JXR_BD32S || depth == JXR_BD32F)
        return JXR_ERR_ARGUMENT;
      return 0;
    default:
      return JXR_ERR_ARGUMENT;
  }
}

int32_t JxrImage::checkLevel(bool adjust) {
  if (error_)
    return error_;
  const uint64_t w = extendedWidth_, h = extendedHeight_;
  uint64_t largestWidth = 0, largestHeight = 0;
  for (uint32_t i = 0; i < tileColumns_; ++i)
    largestWidth = largestWidth > tileColumnWidth(i) ? largestWidth : tileColumnWidth(i);
  for (uint32_t i = 0; i < tileRows_; ++i)
    largestHeight = largestHeight > tileRowHeight(i) ? largestHeight : tileRowHeight(i);
  const uint64_t k = channels_ + (alpha_ ? 1 : 0);
  uint64_t bytes;
  switch (format_ & 0x0F) {
    case JXR_BD1WHITE1:
    case JXR_BD1BLACK1:
      bytes = ((h + 7) / 8 * 8) * ((w + 7) / 8);
      break;
    case JXR_BD8:
      bytes = w * h * k;
      break;
    case JXR_BD16:
    case JXR_BD16S:
    case JXR_BD16F:
      bytes = w * h * k * 2;
      break;
    case JXR_BD32S:
    case JXR_BD32F:
      bytes = w * h * k * 4;
      break;
    case JXR_BD5:
    case JXR_BD565:
      bytes = w * h * 2;
      break;
    case JXR_BD10:
      bytes = requestedOutputFormat_ == JXR_RGB ? w * h * 4 : w * h * k * 2;
      break;
    default:
      return JXR_ERR_ARGUMENT;
  }
  uint32_t l = level_;
  if (adjust && l != 255)
    l = l >= 128 ? 128 : l >= 64 ? 64 : l >= 32 ? 32 : l >= 16 ? 16 : l >= 8 ? 8 : l >= 4 ? 4 : l;
  struct Limit {
    uint32_t level;
    uint64_t size, tiles, tileSize, bytes;
  };
  static constexpr Limit limits[] = {
      {4, 1024, 16, 1023, 1ull << 22},      {8, 2048, 32, 2047, 1ull << 24},
      {16, 4096, 64, 4095, 1ull << 26},     {32, 8192, 128, 4095, 1ull << 28},
      {64, 16384, 256, 4095, 1ull << 30},   {128, 65536, 1024, 4095, 1ull << 32},
  };
  if (l == 255) {
    bool ok = w >= 1 && h >= 1 && w < (1ull << 32) && h < (1ull << 32) && tileColumns_ <= 4096 && tileRows_ <= 4096;
    return ok ? 0 : JXR_ERR_ARGUMENT;
  }
  for (const Limit& limit : limits) {
    if (limit.level != l)
      continue;
    bool ok = w <= limit.size && h <= limit.size && tileColumns_ <= limit.tiles && tileRows_ <= limit.tiles &&
              largestWidth <= limit.tileSize && largestHeight <= limit.tileSize && bytes < limit.bytes;
    return ok ? 0 : JXR_ERR_ARGUMENT;
  }
  return JXR_ERR_ARGUMENT;
}

int32_t JxrImage::quantizerStep(uint32_t q, uint32_t shift) const {
  if (error_)
    return error_;
  if (q == 0)
    return 1;
  if (planeFlags_ & 1) {
    if (q < 16)
      return static_cast<int32_t>(q << shift);
    return static_cast<int32_t>((q % 16 + 16) << (shift + q / 16 - 1));
  }
  if (q < 32)
    return static_cast<int32_t>((q + 3) >> 2);
  if (q < 48)
    return static_cast<int32_t>(((q % 16 + 17) >> 1) << (q / 16 - 2));
  return static_cast<int32_t>((q % 16 + 16) << (q / 16 - 3));
}

// ---- headers ----

int32_t JxrImage::readImageHeader(JxrStream& s) {
  uint8_t signature[8];
  for (uint8_t& byte : signature)
    byte = static_cast<uint8_t>(JxrBits::readBits(s, 8));
  if (std::memcmp(signature, kSignature, 8) != 0)
    return JXR_ERR_SIGNATURE;
  JxrBits::readBits(s, 4);
  hardTiling_ = static_cast<int32_t>(JxrBits::readBit(s));
  JxrBits::readBits(s, 3);
  flags1_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
  flags2_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
  format_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
  if (!skipColorCheck_) {
    uint32_t depth = format_ & 0x0F;
    if (depth == JXR_BD1BLACK1)
      depth = 0;
    bool alphaOk = containerSeparateAlpha_ ? (flags2_ & 1) == 0 : (flags2_ & 1) == (containerAlpha_ ? 1 : 0);
    if ((format_ >> 4) != containerColorFormat_ || depth != containerBitDepth_ || !alphaOk) {
      fail(JXR_ERR_ARGUMENT);
      return error_;
    }
  }
  const int32_t sizeBits = (flags2_ & 0x80) ? 16 : 32;
  widthMinus1_ = JxrBits::readBits(s, sizeBits);
  heightMinus1_ = JxrBits::readBits(s, sizeBits);
  if (widthMinus1_ + 1ull != containerWidth_ || heightMinus1_ + 1ull != containerHeight_ || tileColumnSizes_ ||
      tileRowSizes_) {
    fail(JXR_ERR_ARGUMENT);
    return error_;
  }
  tileColumns_ = tileRows_ = 1;
  if (flags1_ & 0x80) {
    tileColumns_ = JxrBits::readBits(s, 12) + 1;
    tileRows_ = JxrBits::readBits(s, 12) + 1;
  }
  tileColumnSizes_ = static_cast<uint32_t*>(systemAlloc(sizeof(uint32_t) * 2 * tileColumns_, true));
  tileRowSizes_ = static_cast<uint32_t*>(systemAlloc(sizeof(uint32_t) * 2 * tileRows_, true));
  ownsTileArrays_ = true;
  if (!tileColumnSizes_ || !tileRowSizes_) {
    fail(JXR_ERR_MEMORY);
    return error_;
  }
  const int32_t tileBits = (flags2_ & 0x80) ? 8 : 16;
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 1 < tileColumns_; ++i) {
    tileColumnSizes_[i] = JxrBits::readBits(s, tileBits);
    tileColumnSizes_[tileColumns_ + i] = sum;
    sum += tileColumnSizes_[i];
  }
  const uint32_t columnSum = sum;
  sum = 0;
  for (uint32_t i = 0; i + 1 < tileRows_; ++i) {
    tileRowSizes_[i] = JxrBits::readBits(s, tileBits);
    tileRowSizes_[tileRows_ + i] = sum;
    sum += tileRowSizes_[i];
  }
  const uint32_t rowSum = sum;
  const uint32_t width = widthMinus1_ + 1, height = heightMinus1_ + 1;
  if (flags2_ & 0x20) {
    for (uint16_t& margin : margins_)
      margin = static_cast<uint16_t>(JxrBits::readBits(s, 6));
  } else {
    margins_[0] = margins_[1] = 0;
    margins_[2] = static_cast<uint16_t>((16 - height % 16) % 16);
    margins_[3] = static_cast<uint16_t>((16 - width % 16) % 16);
  }
  const uint64_t extendedWidth = static_cast<uint64_t>(width) + margins_[1] + margins_[3];
  const uint64_t extendedHeight = static_cast<uint64_t>(height) + margins_[0] + margins_[2];
  if (extendedWidth % 16 != 0 || extendedHeight % 16 != 0 || extendedWidth > 0xFFFFFFF0u ||
      extendedHeight > 0xFFFFFFF0u) {
    fail(JXR_ERR_ARGUMENT);
    return error_;
  }
  extendedWidth_ = static_cast<uint32_t>(extendedWidth);
  extendedHeight_ = static_cast<uint32_t>(extendedHeight);
  tileColumnSizes_[tileColumns_ - 1] = extendedWidth_ / 16 - columnSum;
  tileColumnSizes_[2 * tileColumns_ - 1] = columnSum;
  tileRowSizes_[tileRows_ - 1] = extendedHeight_ / 16 - rowSum;
  tileRowSizes_[2 * tileRows_ - 1] = rowSum;
  // A tile ends at or before the image's last macroblock, and no tile is empty-negative.
  for (uint32_t i = 0; i < tileColumns_; ++i) {
    uint64_t start = tileColumnSizes_[tileColumns_ + i], size = tileColumnSizes_[i];
    if (static_cast<int32_t>(size) <= 0 || start + size > extendedWidth_ / 16) {
      fail(JXR_ERR_ARGUMENT);
      return error_;
    }
  }
  for (uint32_t i = 0; i < tileRows_; ++i) {
    uint64_t start = tileRowSizes_[tileRows_ + i], size = tileRowSizes_[i];
    if (static_cast<int32_t>(size) <= 0 || start + size > extendedHeight_ / 16) {
      fail(JXR_ERR_ARGUMENT);
      return error_;
    }
  }
  return 0;
}

int32_t JxrImage::readQuantizerSet(JxrStream& s, uint8_t* perChannel, uint32_t& componentMode) {
  if (channels_ == 1) {
    componentMode = 0;
    perChannel[0] = static_cast<uint8_t>(JxrBits::readBits(s, 8));
    return 0;
  }
  componentMode = JxrBits::readBits(s, 2);
  switch (componentMode) {
    case 0: {
      uint8_t q = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      for (uint32_t i = 0; i < channels_; ++i)
        perChannel[i] = q;
      return 0;
    }
    case 1: {
      perChannel[0] = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      uint8_t chroma = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      for (uint32_t i = 1; i < channels_; ++i)
        perChannel[i] = chroma;
      return 0;
    }
    case 2:
      if (channels_ > 15) {
        fail(JXR_ERR_ARGUMENT);
        return error_;
      }
      for (uint32_t i = 0; i < channels_; ++i)
        perChannel[i] = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      return 0;
    default:
      return 0;
  }
}

int32_t JxrImage::readDcQuantizer(JxrStream& s) {
  if (error_)
    return error_;
  return readQuantizerSet(s, dcQp_, dcMode_);
}

int32_t JxrImage::readLpQuantizers(JxrStream& s) {
  if (error_)
    return error_;
  for (uint32_t q = 0; q < numLpQps_ && q < 16; ++q) {
    uint8_t values[16] = {};
    for (uint32_t c = 0; c < 16; ++c)
      values[c] = lpQp_[c][q];
    if (int32_t status = readQuantizerSet(s, values, lpMode_))
      return status;
    for (uint32_t c = 0; c < 16; ++c)
      lpQp_[c][q] = values[c];
  }
  return 0;
}

int32_t JxrImage::readHpQuantizers(JxrStream& s) {
  if (error_)
    return error_;
  for (uint32_t q = 0; q < numHpQps_ && q < 16; ++q) {
    uint8_t values[16] = {};
    for (uint32_t c = 0; c < 16; ++c)
      values[c] = hpQp_[c][q];
    if (int32_t status = readQuantizerSet(s, values, hpMode_))
      return status;
    for (uint32_t c = 0; c < 16; ++c)
      hpQp_[c][q] = values[c];
  }
  return 0;
}

int32_t JxrImage::readPlaneHeader(JxrStream& s, bool isAlpha) {
  if (error_)
    return error_;
  internalFormat_ = static_cast<uint8_t>(JxrBits::readBits(s, 3));
  planeFlags_ = static_cast<uint8_t>((planeFlags_ & ~1) | JxrBits::readBit(s));
  bands_ = static_cast<uint8_t>(JxrBits::readBits(s, 4));
  if (isAlpha) {
    if (internalFormat_ != JXR_YONLY) {
      fail(JXR_ERR_ARGUMENT);
      return error_;
    }
    channels_ = 1;
  } else {
    switch (internalFormat_) {
      case JXR_YONLY:
        channels_ = 1;
        break;
      case JXR_YUV420:
        JxrBits::readBit(s);
        chromaCenteringX_ = static_cast<uint8_t>(JxrBits::readBits(s, 3));
        JxrBits::readBit(s);
        chromaCenteringY_ = static_cast<uint8_t>(JxrBits::readBits(s, 3));
        channels_ = 3;
        break;
      case JXR_YUV422:
        JxrBits::readBit(s);
        chromaCenteringX_ = static_cast<uint8_t>(JxrBits::readBits(s, 3));
        JxrBits::readBits(s, 4);
        chromaCenteringY_ = 0;
        channels_ = 3;
        break;
      case JXR_YUV444:
        JxrBits::readBits(s, 8);
        channels_ = 3;
        break;
      case JXR_YUVK:
        channels_ = 4;
        break;
      case JXR_NCOMPONENT: {
        uint32_t count = JxrBits::readBits(s, 4);
        if (count < 15) {
          JxrBits::readBits(s, 4);
          count += 1;
        } else {
          count = JxrBits::readBits(s, 12) + 1;
        }
        if (count > 8) {
          channels_ = 0;
          fail(JXR_ERR_ARGUMENT);
          return error_;
        }
        channels_ = static_cast<uint8_t>(count);
        break;
      }
      default:
        fail(JXR_ERR_ARGUMENT);
        return error_;
    }
  }
  switch (format_ & 0x0F) {
    case JXR_BD16:
    case JXR_BD16S:
    case JXR_BD32S:
      shiftBits_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      break;
    case JXR_BD32F:
      lenMantissa_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      expBias_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      break;
    case JXR_BD1WHITE1:
    case JXR_BD8:
    case JXR_BD16F:
    case JXR_BD5:
    case JXR_BD10:
    case JXR_BD565:
    case JXR_BD1BLACK1:
      shiftBits_ = 0;
      break;
    default:
      fail(JXR_ERR_ARGUMENT);
      return error_;
  }
  planeFlags_ &= static_cast<uint8_t>(~0x3E);
  if (JxrBits::readBit(s)) {
    planeFlags_ |= 0x02;
    if (int32_t status = readDcQuantizer(s))
      return status;
  }
  // Each band either reuses the coarser band's quantizers or says whether its own are plane-wide.
  if (bands_ != 3) {
    numLpQps_ = 1;
    if (JxrBits::readBit(s)) {
      if (planeFlags_ & 0x02) {
        planeFlags_ |= 0x08;
        for (uint32_t c = 0; c < 16; ++c)
          lpQp_[c][0] = dcQp_[c];
        lpMode_ = dcMode_;
      }
    } else if (JxrBits::readBit(s)) {
      planeFlags_ |= 0x08;
      if (int32_t status = readLpQuantizers(s))
        return status;
    }
    if (bands_ != 2) {
      numHpQps_ = 1;
      if (JxrBits::readBit(s)) {
        if (planeFlags_ & 0x08) {
          planeFlags_ |= 0x20;
          for (uint32_t c = 0; c < 16; ++c)
            hpQp_[c][0] = lpQp_[c][0];
          hpMode_ = lpMode_;
        }
      } else if (JxrBits::readBit(s)) {
        planeFlags_ |= 0x20;
        if (int32_t status = readHpQuantizers(s))
          return status;
      }
    }
  }
  JxrBits::alignReader(s);
  return error_;
}

int32_t JxrImage::readIndexTable(JxrStream& s) {
  if (JxrBits::readBits(s, 16) != 0x0001) {
    fail(JXR_ERR_BITSTREAM);
    return error_;
  }
  uint64_t count = static_cast<uint64_t>(tileRows_) * tileColumns_;
  if (flags1_ & 0x40)
    count *= bands_ == 4 ? 4 : (bands_ <= 3 ? 4 - bands_ : 1);
  if (indexTable_) {
    fail(JXR_ERR_ARGUMENT);
    return error_;
  }
  // Every entry takes at least one byte, so a table longer than the data left is refused before
  // anything is allocated.
  const uint64_t bytesLeft = static_cast<uint64_t>(s.size()) - static_cast<uint64_t>(JxrBits::bytePosition(s));
  if (count * 8 >= (1ull << 31) || count > bytesLeft) {
    fail(JXR_ERR_MEMORY);
    return error_;
  }
  indexTable_ = static_cast<uint64_t*>(systemAlloc(static_cast<std::size_t>(count ? count : 1) * 8, true));
  if (!indexTable_) {
    fail(JXR_ERR_MEMORY);
    return error_;
  }
  indexCount_ = count;
  for (uint64_t i = 0; i < count; ++i)
    indexTable_[i] = JxrBits::readVlwEsc(s);
  return 0;
}

int32_t JxrImage::readProfileInformation(JxrStream& s) {
  profile_ = 111;
  level_ = 255;
  uint64_t subsequent = JxrBits::readVlwEsc(s);
  uint64_t used = 0;
  if (subsequent > 0) {
    uint32_t last = 0;
    while (!last && used + 4 <= subsequent && JxrBits::bytePosition(s) + 4 <= s.size()) {
      profile_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      level_ = static_cast<uint8_t>(JxrBits::readBits(s, 8));
      JxrBits::readBits(s, 15);
      last = JxrBits::readBit(s);
      used += 4;
    }
  }
  for (; used < subsequent && JxrBits::bytePosition(s) < s.size(); ++used)
    JxrBits::readBits(s, 8);
  return 0;
}

int32_t JxrImage::decode(const uint8_t* data, int32_t size, bool headerOnly) {
  if (error_)
    return error_;
  JxrStream s(data, size);
  if (int32_t status = readImageHeader(s))
    return status;
  if (headerOnly)
    return 0;
  if (int32_t status = readPlaneHeader(s, false))
    return status;
  if (flags2_ & 1) {
    JxrImage* alpha = createForDecoding();
    if (!alpha)
      return JXR_ERR_MEMORY;
    std::memcpy(alpha->dcQp_, dcQp_, sizeof dcQp_);
    alpha->flags1_ = flags1_;
    alpha->flags2_ = flags2_;
    alpha->format_ = format_;
    alpha->widthMinus1_ = widthMinus1_;
    alpha->heightMinus1_ = heightMinus1_;
    alpha->extendedWidth_ = extendedWidth_;
    alpha->extendedHeight_ = extendedHeight_;
    alpha->tileColumns_ = tileColumns_;
    alpha->tileRows_ = tileRows_;
    alpha->tileColumnSizes_ = tileColumnSizes_;
    alpha->tileRowSizes_ = tileRowSizes_;
    alpha->margins_[0] = margins_[0];
    alpha->margins_[1] = margins_[1];
    alpha->margins_[2] = margins_[2];
    alpha->margins_[3] = margins_[3];
    alpha->hardTiling_ = hardTiling_;
    alpha->isAlphaPlane_ = true;
    alpha->outputMode_ = 0;
    alpha_ = alpha;
    if (int32_t status = alpha->readPlaneHeader(s, true))
      return status;
  }
  if (flags1_ & 0x04) {
    if (int32_t status = readIndexTable(s))
      return status;
  }
  readProfileInformation(s);
  if (int32_t status = checkProfile(true))
    return status;
  if (int32_t status = checkLevel(true))
    return status;
  JxrBits::resyncReader(s);
  // The coefficient decoding of the tiles is not part of this codec yet.
  fail(JXR_ERR_ARGUMENT);
  return error_;
}

}  // namespace codecs
