#include "codecs/jxr/JxrOutput.h"

#include "codecs/jxr/JxrImage.h"

namespace codecs {

JxrOutputScale jxrOutputScale(uint32_t bitDepth, bool scaled) {
  JxrOutputScale s;
  s.shift = scaled ? 3 : 0;
  switch (bitDepth) {
    case JXR_BD1WHITE1:
    case JXR_BD1BLACK1:
      s.offset = 0, s.lower = 0, s.upper = 1, s.rounding = 4;
      break;
    case JXR_BD8:
      s.offset = 128, s.lower = 0, s.upper = 255, s.rounding = 3;
      break;
    case JXR_BD16:
      s.offset = 32768, s.lower = 0, s.upper = 65535, s.rounding = 4;
      break;
    case JXR_BD16S:
      s.offset = 0, s.lower = -32768, s.upper = 32767, s.rounding = 3;
      break;
    case JXR_BD32S:
      s.offset = 0, s.lower = INT32_MIN, s.upper = INT32_MAX, s.rounding = 3;
      break;
    case JXR_BD5:
      s.offset = 16, s.lower = 0, s.upper = 31, s.rounding = 3;
      break;
    case JXR_BD10:
      s.offset = 512, s.lower = 0, s.upper = 1023, s.rounding = 3;
      break;
    case JXR_BD565:
      s.offset = 32, s.lower = 0, s.upper = 31, s.rounding = 3;
      break;
    case JXR_BD16F:
    case JXR_BD32F:
      s.rounding = 3;
      break;
    default:
      // The plane header refuses such depths before any sample is converted.
      s.known = false;
      s.offset = 0, s.lower = 0, s.upper = 255, s.rounding = 3;
      break;
  }
  if (!scaled)
    s.rounding = 0;
  return s;
}

int32_t jxrConvertSample(int32_t x, const JxrOutputScale& scale, uint32_t shiftBits) {
  const int64_t offset = static_cast<int64_t>(scale.offset >> shiftBits) << scale.shift;
  int64_t v = ((static_cast<int64_t>(x) + scale.rounding + offset) >> scale.shift) * (int64_t(1) << shiftBits);
  if (v < scale.lower)
    v = scale.lower;
  if (v > scale.upper)
    v = scale.upper;
  return static_cast<int32_t>(v);
}

int32_t jxrFastBd8(int32_t x, bool scaled) {
  int32_t v = scaled ? (x + 1027) >> 3 : x + 128;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

uint32_t jxrToHalf(int32_t x, const JxrOutputScale& scale) {
  const int32_t v = (x + scale.rounding) >> scale.shift;
  const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
  return (v < 0 ? 0x8000u : 0u) | (magnitude > 0x7FFF ? 0x7FFFu : magnitude);
}

void jxrToRgbe(const int32_t rgb[3], const JxrOutputScale& scale, int32_t out[4]) {
  int32_t mantissa[3], exponent[3];
  int32_t largest = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t v = (rgb[c] + scale.rounding) >> scale.shift;
    if (v < 1) {
      mantissa[c] = 0, exponent[c] = 0;
    } else if (v < 256) {
      mantissa[c] = v, exponent[c] = 1;
    } else {
      exponent[c] = v >> 7;
      mantissa[c] = (v & 0x7F) | 0x80;
    }
    largest = exponent[c] > largest ? exponent[c] : largest;
  }
  for (int c = 0; c < 3; ++c) {
    if (exponent[c] < largest) {
      const int32_t drop = largest - exponent[c] + 1;
      mantissa[c] = drop >= 31 ? 0 : ((2 * mantissa[c] + 1) >> drop) & 0xFF;
    }
    out[c] = mantissa[c];
  }
  out[3] = largest;
}

void jxrUpsampleLine(const int32_t in[10], int32_t out[16], uint32_t centering) {
  if (centering > 7)
    return;
  const int32_t* x = in + 1;  // x[-1] .. x[8]
  for (int k = 0; k < 8; ++k) {
    int32_t even, odd;
    switch (centering) {
      case 1:
        even = (x[k - 1] + 7 * x[k] + 4) >> 3;
        odd = (5 * x[k] + 3 * x[k + 1] + 4) >> 3;
        break;
      case 2:
        even = (2 * x[k - 1] + 6 * x[k] + 4) >> 3;
        odd = (6 * x[k] + 2 * x[k + 1] + 4) >> 3;
        break;
      case 3:
        even = (3 * x[k - 1] + 5 * x[k] + 4) >> 3;
        odd = (7 * x[k] + x[k + 1] + 4) >> 3;
        break;
      case 4:
        even = (4 * (x[k - 1] + x[k]) + 4) >> 3;
        odd = x[k];
        break;
      default:
        even = x[k];
        odd = (4 * (x[k] + x[k + 1]) + 4) >> 3;
        break;
    }
    out[2 * k] = even;
    out[2 * k + 1] = odd;
  }
}

}  // namespace codecs
