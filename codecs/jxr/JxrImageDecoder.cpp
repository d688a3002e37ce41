#include "codecs/jxr/JxrImageDecoder.h"

#include "codecs/BitmapSink.h"
#include "codecs/PlayerRules.h"
#include "codecs/jxr/JxrImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace codecs {

namespace {

float asFloat(int32_t bits) { return std::bit_cast<float>(bits); }
int32_t asBits(float value) { return std::bit_cast<int32_t>(value); }

float halfToFloat(uint32_t h) {
  const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign << 31;
    } else {
      // Subnormal: normalise the mantissa.
      int32_t e = -1;
      uint32_t m = mantissa;
      do {
        ++e;
        m <<= 1;
      } while ((m & 0x400) == 0);
      bits = sign << 31 | static_cast<uint32_t>(127 - 15 - e) << 23 | (m & 0x3FF) << 13;
    }
  } else if (exponent == 31) {
    bits = mantissa ? 0xFFC00000u : (sign << 31 | 0x7F800000u);
  } else {
    bits = sign << 31 | (exponent + 127 - 15) << 23 | mantissa << 13;
  }
  return std::bit_cast<float>(bits);
}

int32_t clamp255(double v) {
  if (!(v > 0))
    return 0;
  if (v >= 255)
    return 255;
  return static_cast<int32_t>(std::lround(v));
}

int32_t srgb8(float value) {
  double x = value;
  x = x <= 0.003130805 ? x * 12.92 : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return clamp255(x * 255);
}

bool isFloatDepth(uint32_t depth, JxrPixelFormat format) {
  return depth == JXR_BD16S || depth == JXR_BD16F || depth == JXR_BD32S || depth == JXR_BD32F ||
         (depth == JXR_BD8 && format == 58);
}

int32_t floorHalf(int32_t x) { return x >> 1; }
int32_t clampInt(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

int32_t linearToSrgb8(int32_t value) {
  double x = value * 0.003921569;
  x = x <= 0.003130805 ? x * 12.92 : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
  return static_cast<int32_t>(std::lround(x * 255));
}

void convertJxrSamples(JxrPixelFormat format, const JxrImage* image, int32_t count, int32_t colourChannels,
                       bool alpha, int32_t* samples, bool alphaPlane) {
  const uint32_t depth = image->outputBitDepth();
  const int32_t stride = colourChannels + (alpha ? 1 : 0);
  int32_t n = count;
  // 1. Samples of the output depth as 8-bit integers or as floats.
  switch (depth) {
    case JXR_BD1WHITE1:
      for (int32_t i = 0; i < n; ++i)
        samples[i] = samples[i] == 0 ? 255 : 0;
      break;
    case JXR_BD8:
      if (format == 58) {
        for (int32_t p = 0; p < 256; ++p) {
          const int32_t* in = samples + 4 * p;
          const float scale = std::ldexp(1.0f, in[3] - 136);
          float rgb[3] = {in[0] * scale, in[1] * scale, in[2] * scale};
          for (int c = 0; c < 3; ++c)
            samples[3 * p + c] = asBits(rgb[c]);
        }
        n = 3 * 256;
      }
      break;
    case JXR_BD16:
      for (int32_t i = 0; i < n; ++i)
        samples[i] >>= 8;
      break;
    case JXR_BD16S:
      for (int32_t i = 0; i < n; ++i)
        samples[i] = asBits(samples[i] * (1.0f / 8192));
      break;
    case JXR_BD16F:
      for (int32_t i = 0; i < n; ++i)
        samples[i] = asBits(halfToFloat(static_cast<uint32_t>(samples[i]) & 0xFFFF));
      break;
    case JXR_BD32S:
      for (int32_t i = 0; i < n; ++i)
        samples[i] = asBits(static_cast<float>(samples[i] * (1.0 / 16777216)));
      break;
    case JXR_BD32F:
      break;
    case JXR_BD5:
    case JXR_BD10:
    case JXR_BD565:
      for (int32_t p = 0; p + 2 < n; p += stride) {
        int32_t* px = samples + p;
        if (depth == JXR_BD5) {
          for (int c = 0; c < 3; ++c)
            px[c] = (px[c] << 3) | (px[c] >> 2);
        } else if (depth == JXR_BD10) {
          for (int c = 0; c < 3; ++c)
            px[c] >>= 2;
        } else {
          px[0] = (px[0] << 3) | (px[0] >> 2);
          px[1] = (px[1] << 2) | (px[1] >> 4);
          px[2] = (px[2] << 3) | (px[2] >> 2);
        }
        std::swap(px[0], px[2]);
      }
      break;
    case JXR_BD1BLACK1:
      for (int32_t i = 0; i < n; ++i)
        samples[i] = samples[i] != 0 ? 255 : 0;
      break;
    default:
      break;
  }
  const bool floats = isFloatDepth(depth, format);
  // 2. Colour conversions the bitmap's RGB needs.
  if (!alphaPlane) {
    if (format >= 59 && format <= 62) {
      int32_t planes[4][256];
      std::memcpy(planes, samples, sizeof planes);
      for (int32_t p = 0; p < 256; ++p) {
        int32_t* px = samples + p * stride;
        if (floats) {
          float p0 = asFloat(planes[0][p]), p1 = asFloat(planes[1][p]), p2 = asFloat(planes[2][p]),
                p3 = asFloat(planes[3][p]);
          float g = p0 / 2 + p3, c1 = g - p3 - p1 / 2, c0 = p2 / 2 + p1 + c1, c2 = c0 - p2;
          px[0] = asBits(c0), px[1] = asBits(c1), px[2] = asBits(c2), px[3] = asBits(g);
        } else {
          int32_t c1 = floorHalf(planes[0][p]) - floorHalf(planes[1][p]);
          int32_t c0 = c1 + planes[1][p] + floorHalf(planes[2][p]);
          int32_t c2 = c0 - planes[2][p];
          int32_t c3 = floorHalf(planes[0][p]) + planes[3][p];
          px[0] = c0, px[1] = c1, px[2] = c2, px[3] = c3;
        }
      }
    }
    if ((format >= 20 && format <= 23) || (format >= 59 && format <= 62)) {
      for (int32_t p = 0; p < 256; ++p) {
        int32_t* px = samples + p * stride;
        if (floats) {
          float k = asFloat(px[3]);
          for (int c = 0; c < 3; ++c)
            px[c] = asBits(std::max(0.0f, 1 - (asFloat(px[c]) + k)));
        } else {
          for (int c = 0; c < 3; ++c)
            px[c] = std::max(0, 255 - px[c] - px[3]);
        }
      }
    } else if (format >= 63 && format <= 78) {
      const bool is420 = format == 63 || format == 71;
      const bool is422 = (format >= 64 && format <= 66) || (format >= 72 && format <= 74);
      int32_t planes[4][256];
      std::memcpy(planes, samples, sizeof(int32_t) * 256 * static_cast<std::size_t>(std::min(stride, 4)));
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
          int32_t chroma = is420 ? (y / 2) * 8 + x / 2 : is422 ? y * 8 + x / 2 : y * 16 + x;
          int32_t* px = samples + (y * 16 + x) * stride;
          int32_t Y = planes[0][y * 16 + x], U = planes[1][chroma], V = planes[2][chroma];
          if (floats) {
            float fy = asFloat(Y), fu = asFloat(U), fv = asFloat(V);
            float g = fy + fu / 2, r = g - fu - fv / 2, b = fv + r;
            px[0] = asBits(r), px[1] = asBits(g), px[2] = asBits(b);
          } else {
            int32_t v = V - 128;
            int32_t g = Y - floorHalf(128 - U);
            int32_t t = g + (128 - U) - ((v + 1) >> 1);
            px[0] = clampInt(t), px[1] = clampInt(g), px[2] = clampInt(t + v);
          }
          if (alpha && stride == 4)
            px[3] = planes[3][y * 16 + x];
        }
    }
  }
  // 3. Floats to 8 bits.
  if (!floats)
    return;
  const int32_t outStride = format == 58 ? 3 : stride;
  for (int32_t i = 0; i < n; ++i) {
    const float value = asFloat(samples[i]);
    const bool linear = alphaPlane || format == 19 || (alpha && i % outStride == colourChannels);
    samples[i] = linear ? clamp255(static_cast<double>(value) * 255) : srgb8(value);
  }
}

JxrImageDecoder::JxrImageDecoder(const uint8_t* data, int32_t length, BitmapSink* bitmap, const PlayerRules& player)
    : bitmap_(bitmap), data_(data), length_(length), player_(player) {}

JxrImageDecoder::~JxrImageDecoder() { JxrContainer::destroy(container_); }

bool JxrImageDecoder::inside(uint32_t offset, uint32_t count) const {
  return static_cast<uint64_t>(offset) + count <= static_cast<uint64_t>(length_);
}

void JxrImageDecoder::bind(JxrImage* image, bool alphaPlane) {
  // A separate alpha codestream is one grey plane, so only the colour plane is held to the pixel format.
  image->setContainerParameters(pixelFormat_, container_->width(0), container_->height(0),
                                container_->alphaOffset(0) != 0, container_->imageBandPresence(0),
                                container_->alphaBandPresence(0), alphaPlane);
}

bool JxrImageDecoder::readHeader(bool* separateAlpha) {
  if (separateAlpha)
    *separateAlpha = false;
  JxrContainer::destroy(container_);
  container_ = JxrContainer::create();
  if (!container_)
    return false;
  if (!data_ || length_ <= 0 || container_->read(data_, length_) != 0 || container_->imageCount() < 1) {
    JxrContainer::destroy(container_);
    container_ = nullptr;
    return false;
  }
  pixelFormat_ = container_->pixelFormat(0);
  uint32_t w = container_->width(0), h = container_->height(0);
  if (container_->error() != 0 || w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
      !player_.isBitmapSizeAllowed(static_cast<int32_t>(w), static_cast<int32_t>(h))) {
    JxrContainer::destroy(container_);
    container_ = nullptr;
    return false;
  }
  width_ = static_cast<int32_t>(w);
  height_ = static_cast<int32_t>(h);
  if (container_->alphaBandPresence(0) != 0) {
    hasAlpha_ = container_->alphaOffset(0) != 0;
    if (hasAlpha_) {
      if (separateAlpha)
        *separateAlpha = true;
      return true;
    }
  } else {
    hasAlpha_ = 0;
  }
  JxrImage* image = JxrImage::createForDecoding();
  if (!image)
    return true;
  image->setUserData(this);
  bind(image, false);
  uint32_t offset = container_->imageOffset(0), count = container_->imageByteCount(0);
  if (container_->error() == 0 && inside(offset, count) &&
      image->decode(data_ + offset, static_cast<int32_t>(count), true) == 0)
    hasAlpha_ = static_cast<int32_t>(image->alphaPlaneFlag());
  JxrImage::destroy(image);
  return true;
}

void JxrImageDecoder::unlock() {
  if (locked_ && bitmap_)
    bitmap_->unlockBits();
  locked_ = false;
}

bool JxrImageDecoder::decode() {
  if (!container_) {
    readHeader();
    unlock();
    return false;
  }
  JxrImage* image = JxrImage::createForDecoding();
  if (!image)
    return false;
  image->setUserData(this);
  image->setBlockOutputCallback(writeImageBlock);
  bind(image, false);
  uint32_t offset = container_->imageOffset(0), count = container_->imageByteCount(0);
  if (!inside(offset, count) || count > 0x7FFFFFFF) {
    JxrImage::destroy(image);
    return false;
  }
  int32_t status = image->decode(data_ + offset, static_cast<int32_t>(count), false);
  if (status != 0 || image->error() != 0) {
    JxrImage::destroy(image);
    unlock();
    return false;
  }
  if (image->alphaPlaneFlag() && bitmap_)
    bitmap_->setHasAlpha(true);
  const uint32_t alphaOffset = container_->alphaOffset(0);
  uint32_t alphaCount = container_->alphaByteCount(0);
  // Files of the reference encoder give the file's length as the alpha plane's byte count; the plane
  // runs to the end of the data then.
  if (alphaOffset < static_cast<uint32_t>(length_) && !inside(alphaOffset, alphaCount))
    alphaCount = static_cast<uint32_t>(length_) - alphaOffset;
  if (alphaOffset == 0) {
    JxrImage::destroy(image);
    unlock();
    return true;
  }
  JxrImage* alpha = JxrImage::createForDecoding();
  bool ok = alpha != nullptr;
  if (ok) {
    alpha->setUserData(this);
    alpha->setBlockOutputCallback(writeAlphaBlock);
    bind(alpha, true);
    ok = inside(alphaOffset, alphaCount) && alphaCount <= 0x7FFFFFFF &&
         alpha->decode(data_ + alphaOffset, static_cast<int32_t>(alphaCount), false) == 0 && alpha->error() == 0;
  }
  JxrImage::destroy(alpha);
  JxrImage::destroy(image);
  if (ok && bitmap_)
    bitmap_->setHasAlpha(true);
  unlock();
  return ok;
}

int32_t JxrImageDecoder::targetPixels(JxrImage* image, uint32_t*& base, int32_t& stride) {
  base = nullptr;
  stride = 0;
  if (!bitmap_)
    return 0;
  if (!bitmap_->hasPixels() && !bitmap_->hasSurface()) {
    if (!bitmap_->createPixels(PixelFormat::Argb32, width_, height_, nullptr))
      return 0;
    bitmap_->setHasAlpha(image->alphaPlaneFlag() != 0);
  }
  if (!locked_) {
    bitmap_->lockBits(true);
    locked_ = true;
  }
  base = reinterpret_cast<uint32_t*>(bitmap_->ensureDecoded());
  stride = bitmap_->rowBytes() / 4;
  return base ? 1 : 0;
}

int32_t JxrImageDecoder::writeImageBlock(JxrImage* image, int32_t column, int32_t row, int32_t* samples) {
  auto* self = static_cast<JxrImageDecoder*>(image->userData());
  if (!self)
    return 0;
  const int32_t a = image->alphaPlaneFlag() ? 1 : 0;
  const int32_t d = static_cast<int32_t>(image->channelCount());
  convertJxrSamples(self->pixelFormat_, image, (d + a) * 256, d, a != 0, samples, false);
  if (d == 2)
    return 0;
  uint32_t* base;
  int32_t stride;
  if (!self->targetPixels(image, base, stride))
    return 0;
  const int32_t top = static_cast<int32_t>(image->margin(0)), left = static_cast<int32_t>(image->margin(1));
  const int32_t step = self->pixelFormat_ == 58 ? 3 : d + a;
  const bool premultiplied = self->pixelFormat_ == 17 || self->pixelFormat_ == 18;
  for (int32_t y = 0; y < 16; ++y) {
    const int32_t py = row * 16 + y - top;
    if (py < 0 || py >= self->height_)
      continue;
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t px = column * 16 + x - left;
      if (px < 0 || px >= self->width_)
        continue;
      const int32_t* s = samples + (y * 16 + x) * step;
      uint32_t value;
      if (d == 1) {
        value = 0xFF000000u | static_cast<uint32_t>(clampInt(s[0])) * 0x010101u;
      } else if (!a) {
        value = 0xFF000000u | static_cast<uint32_t>(clampInt(s[0])) << 16 | static_cast<uint32_t>(clampInt(s[1])) << 8 |
                static_cast<uint32_t>(clampInt(s[2]));
      } else {
        const uint32_t alpha = static_cast<uint32_t>(clampInt(s[d]));
        uint32_t c[3];
        for (int i = 0; i < 3; ++i) {
          const uint32_t v = static_cast<uint32_t>(clampInt(s[i]));
          c[i] = premultiplied ? std::min(v, alpha) : (v * alpha) >> 8;
        }
        value = alpha << 24 | c[0] << 16 | c[1] << 8 | c[2];
      }
      base[static_cast<std::size_t>(py) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(px)] = value;
    }
  }
  return 0;
}

int32_t JxrImageDecoder::writeAlphaBlock(JxrImage* image, int32_t column, int32_t row, int32_t* samples) {
  auto* self = static_cast<JxrImageDecoder*>(image->userData());
  if (!self)
    return 0;
  const int32_t c = static_cast<int32_t>(image->channelCount());
  convertJxrSamples(self->pixelFormat_, image, c * 256, c, false, samples, true);
  if (c != 1)
    return 0;
  uint32_t* base;
  int32_t stride;
  if (!self->targetPixels(image, base, stride))
    return 0;
  const int32_t top = static_cast<int32_t>(image->margin(0)), left = static_cast<int32_t>(image->margin(1));
  for (int32_t y = 0; y < 16; ++y) {
    const int32_t py = row * 16 + y - top;
    if (py < 0 || py >= self->height_)
      continue;
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t px = column * 16 + x - left;
      if (px < 0 || px >= self->width_)
        continue;
      uint32_t& pixel = base[static_cast<std::size_t>(py) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(px)];
      const uint32_t a = static_cast<uint32_t>(clampInt(samples[y * 16 + x]));
      uint32_t rgb[3] = {(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF};
      if (self->pixelFormat_ == 17 || self->pixelFormat_ == 18) {
        pixel = a << 24 | (pixel & 0xFFFFFF);
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        if (self->pixelFormat_ == 19) {
          const uint32_t v = static_cast<uint32_t>(linearToSrgb8(static_cast<int32_t>(rgb[i])));
          rgb[i] = i == 0 ? (v * a * 257 + 256) >> 16 : (a * v + ((a * v) >> 8) + 1) >> 8;
        } else {
          rgb[i] = (rgb[i] * a + ((rgb[i] * a) >> 8) + 1) >> 8;
        }
      }
      pixel = a << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    }
  }
  return 0;
}

}  // namespace codecs
