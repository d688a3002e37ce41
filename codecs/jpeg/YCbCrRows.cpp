#include "codecs/jpeg/YCbCrRows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace codecs {

namespace {

uint8_t clampByte(int32_t value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void splitTriples(const uint8_t* triples, int32_t count, uint8_t* first, uint8_t* second, uint8_t* third) {
  int32_t i = 0;
#ifdef __SSE2__
  // Interleaving the first and second halves of 96 bytes moves byte k to 2k mod 95; five rounds move
  // sample c of triple p to 32c + p, so each plane's 32 samples come out together.
  for (; i + 32 <= count; i += 32) {
    __m128i bytes[6];
    for (int k = 0; k < 6; ++k)
      bytes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triples + 3 * i + 16 * k));
    for (int round = 0; round < 5; ++round) {
      __m128i mixed[6];
      for (int k = 0; k < 3; ++k) {
        mixed[2 * k] = _mm_unpacklo_epi8(bytes[k], bytes[k + 3]);
        mixed[2 * k + 1] = _mm_unpackhi_epi8(bytes[k], bytes[k + 3]);
      }
      for (int k = 0; k < 6; ++k)
        bytes[k] = mixed[k];
    }
    uint8_t* planes[3] = {first + i, second + i, third + i};
    for (int k = 0; k < 6; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[k / 2] + 16 * (k % 2)), bytes[k]);
  }
#endif
  for (; i < count; ++i) {
    first[i] = triples[3 * i];
    second[i] = triples[3 * i + 1];
    third[i] = triples[3 * i + 2];
  }
}

void yCbCrToWords(const uint8_t* luminance, const uint8_t* blueDifference, const uint8_t* redDifference, int32_t count,
                  uint32_t* out) {
  int32_t i = 0;
#ifdef __SSE2__
  // The same arithmetic in 16-bit lanes: each factor above 1 splits into a whole part added as a
  // multiple of the difference and a signed 16-bit fraction whose product's high half is its floor.
  const __m128i zero = _mm_setzero_si128();
  const __m128i centre = _mm_set1_epi16(128);
  const __m128i opaque = _mm_set1_epi8(-1);
  const __m128i redFraction = _mm_set1_epi16(26345);               // 91881 - 65536
  const __m128i blueFraction = _mm_set1_epi16(-14942);             // 116130 - 131072
  const __m128i greenFactors = _mm_set1_epi32(static_cast<int32_t>(0xB6D2u << 16 | 22554u));  // 22554, 46802 - 65536
  for (; i + 16 <= count; i += 16) {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luminance + i));
    const __m128i cb8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blueDifference + i));
    const __m128i cr8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(redDifference + i));
    __m128i channels[3][2];
    for (int half = 0; half < 2; ++half) {
      const __m128i y = half == 0 ? _mm_unpacklo_epi8(y8, zero) : _mm_unpackhi_epi8(y8, zero);
      const __m128i cb = _mm_sub_epi16(half == 0 ? _mm_unpacklo_epi8(cb8, zero) : _mm_unpackhi_epi8(cb8, zero), centre);
      const __m128i cr = _mm_sub_epi16(half == 0 ? _mm_unpacklo_epi8(cr8, zero) : _mm_unpackhi_epi8(cr8, zero), centre);
      const __m128i greenLow = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), greenFactors), 16);
      const __m128i greenHigh = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), greenFactors), 16);
      channels[0][half] = _mm_add_epi16(_mm_add_epi16(y, cr), _mm_mulhi_epi16(cr, redFraction));
      channels[1][half] = _mm_sub_epi16(_mm_sub_epi16(y, cr), _mm_packs_epi32(greenLow, greenHigh));
      channels[2][half] = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(cb, cb)), _mm_mulhi_epi16(cb, blueFraction));
    }
    const __m128i red = _mm_packus_epi16(channels[0][0], channels[0][1]);
    const __m128i green = _mm_packus_epi16(channels[1][0], channels[1][1]);
    const __m128i blue = _mm_packus_epi16(channels[2][0], channels[2][1]);
    // Words are little-endian: blue, green, red, alpha in memory.
    const __m128i blueGreen[2] = {_mm_unpacklo_epi8(blue, green), _mm_unpackhi_epi8(blue, green)};
    const __m128i redAlpha[2] = {_mm_unpacklo_epi8(red, opaque), _mm_unpackhi_epi8(red, opaque)};
    for (int half = 0; half < 2; ++half) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * half), _mm_unpacklo_epi16(blueGreen[half], redAlpha[half]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * half + 4),
                       _mm_unpackhi_epi16(blueGreen[half], redAlpha[half]));
    }
  }
#endif
  for (; i < count; ++i) {
    int32_t y = luminance[i];
    int32_t cb = blueDifference[i] - 128;
    int32_t cr = redDifference[i] - 128;
    int32_t red = y + ((cr * 91881) >> 16);
    int32_t green = y - ((cb * 22554 + cr * 46802) >> 16);
    int32_t blue = y + ((cb * 116130) >> 16);
    out[i] = 0xff000000u | uint32_t(clampByte(red)) << 16 | uint32_t(clampByte(green)) << 8 | clampByte(blue);
  }
}

}  // namespace codecs
