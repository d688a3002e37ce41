#pragma once

#include <cstdint>

namespace codecs {

// How reconstructed samples become values of an output bit depth. shift is 3 for scaled arithmetic.
struct JxrOutputScale {
  int32_t offset = 0;
  int64_t lower = 0;
  int64_t upper = 255;
  int32_t rounding = 3;
  int32_t shift = 0;
  bool known = true;
};
JxrOutputScale jxrOutputScale(uint32_t bitDepth, bool scaled);

// The generic conversion of one sample: offset, rounding, the arithmetic shift, SHIFT_BITS and the clamp.
int32_t jxrConvertSample(int32_t x, const JxrOutputScale& scale, uint32_t shiftBits);
// The 8-bit fast path of RGB output from YUV.
int32_t jxrFastBd8(int32_t x, bool scaled);
// BD16F: a half with the sign in bit 15 and the magnitude saturated.
uint32_t jxrToHalf(int32_t x, const JxrOutputScale& scale);
// RGBE: the three mantissas and the shared exponent of one pixel.
void jxrToRgbe(const int32_t rgb[3], const JxrOutputScale& scale, int32_t out[4]);

// One 2x upsampling step of chroma: in holds the sample before, eight samples and the sample after.
void jxrUpsampleLine(const int32_t in[10], int32_t out[16], uint32_t centering);

}  // namespace codecs
