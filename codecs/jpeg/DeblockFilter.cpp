#include "codecs/jpeg/DeblockFilter.h"

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace codecs {

namespace {

// Correction of an edge step d: followed up to K, ramped back to 0 by 2K, dropped beyond.
struct Ramp {
  int16_t values[512];
  // K: steps below it are followed in full.
  int32_t limit;

  explicit Ramp(int32_t strength) {
    int32_t k = strength / 4;
    if (k > 127)
      k = 127;
    limit = k;
    for (int32_t d = -256; d < 256; ++d) {
      int32_t magnitude = d < 0 ? -d : d;
      int32_t sign = d < 0 ? -1 : 1;
      int32_t value = 0;
      if (k > 0 && magnitude < k)
        value = d;
      else if (k > 0 && magnitude < 2 * k)
        value = sign * (2 * k - magnitude);
      values[d + 256] = static_cast<int16_t>(value);
    }
  }

  int32_t operator()(int32_t d) const { return values[d + 256]; }
};

uint8_t clampToByte(int32_t value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The eight outputs for the samples x3..x10 around the edge between x6 and x7.
void filterEdge(const uint8_t* x, const Ramp& ramp, uint8_t* result) {
  int32_t flatness = 0;
  for (int k = 3; k < 10; ++k)
    flatness += x[k] == x[k + 1];
  if (flatness >= 6) {
    // Seven-tap mean with the centre counted twice, as a running window sum.
    int32_t window = x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6];
    for (int k = 3; k <= 10; ++k) {
      if (k > 3)
        window += x[k + 3] - x[k - 4];
      result[k - 3] = static_cast<uint8_t>((window + x[k] + 4) >> 3);
    }
    return;
  }
  for (int k = 3; k <= 10; ++k)
    result[k - 3] = x[k];
  int32_t d = (x[5] - x[8] + 3 * (x[7] - x[6]) + 4) >> 3;
  int32_t delta = ramp(d);
  result[3] = clampToByte(x[6] + delta);
  result[4] = clampToByte(x[7] - delta);
}

#ifdef __SSE2__
// Eight rows of eight bytes (the low halves of r[0..7]) and eight more (r[8..15]) become eight
// columns of sixteen: column j holds byte j of every row, row 0 first.
void transpose16x8(const __m128i r[16], __m128i columns[8]) {
  __m128i pairs[8], quads[8];
  for (int i = 0; i < 8; ++i)
    pairs[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
  for (int i = 0; i < 4; ++i) {
    quads[2 * i] = _mm_unpacklo_epi16(pairs[2 * i], pairs[2 * i + 1]);
    quads[2 * i + 1] = _mm_unpackhi_epi16(pairs[2 * i], pairs[2 * i + 1]);
  }
  // quads[2i] holds columns 0-3 of rows 4i..4i+3, quads[2i+1] columns 4-7.
  for (int half = 0; half < 2; ++half) {
    const __m128i upper01 = _mm_unpacklo_epi32(quads[half], quads[2 + half]);
    const __m128i upper23 = _mm_unpackhi_epi32(quads[half], quads[2 + half]);
    const __m128i lower01 = _mm_unpacklo_epi32(quads[4 + half], quads[6 + half]);
    const __m128i lower23 = _mm_unpackhi_epi32(quads[4 + half], quads[6 + half]);
    columns[4 * half] = _mm_unpacklo_epi64(upper01, lower01);
    columns[4 * half + 1] = _mm_unpackhi_epi64(upper01, lower01);
    columns[4 * half + 2] = _mm_unpacklo_epi64(upper23, lower23);
    columns[4 * half + 3] = _mm_unpackhi_epi64(upper23, lower23);
  }
}

// filterEdge on the same edge of sixteen lines at once, the same bytes: x[k] holds sample k of each
// line; result[k] receives output k for each line.
void filterEdges16(const __m128i x[14], int32_t k, __m128i result[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i equalPairs = zero;
  for (int i = 3; i < 10; ++i)
    equalPairs = _mm_sub_epi8(equalPairs, _mm_cmpeq_epi8(x[i], x[i + 1]));
  const __m128i flat = _mm_cmpgt_epi8(equalPairs, _mm_set1_epi8(5));
  const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(k));
  const __m128i twiceLimit = _mm_set1_epi16(static_cast<int16_t>(2 * k));
  __m128i smooth[2][8], inner[2][2];
  for (int half = 0; half < 2; ++half) {
    __m128i wide[14];
    for (int i = 0; i < 14; ++i)
      wide[i] = half == 0 ? _mm_unpacklo_epi8(x[i], zero) : _mm_unpackhi_epi8(x[i], zero);
    __m128i window = wide[0];
    for (int i = 1; i < 7; ++i)
      window = _mm_add_epi16(window, wide[i]);
    const __m128i four = _mm_set1_epi16(4);
    for (int i = 3; i <= 10; ++i) {
      if (i > 3)
        window = _mm_sub_epi16(_mm_add_epi16(window, wide[i + 3]), wide[i - 4]);
      smooth[half][i - 3] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(window, wide[i]), four), 3);
    }
    const __m128i step = _mm_sub_epi16(wide[7], wide[6]);
    const __m128i d = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(wide[5], wide[8]), _mm_add_epi16(step, _mm_add_epi16(step, step))), four), 3);
    const __m128i sign = _mm_srai_epi16(d, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, sign), sign);
    const __m128i back = _mm_sub_epi16(twiceLimit, magnitude);
    const __m128i rampedBack = _mm_sub_epi16(_mm_xor_si128(back, sign), sign);
    const __m128i followed = _mm_cmpgt_epi16(limit, magnitude);
    const __m128i ramped = _mm_andnot_si128(followed, _mm_cmpgt_epi16(twiceLimit, magnitude));
    const __m128i delta = _mm_or_si128(_mm_and_si128(followed, d), _mm_and_si128(ramped, rampedBack));
    inner[half][0] = _mm_add_epi16(wide[6], delta);
    inner[half][1] = _mm_sub_epi16(wide[7], delta);
  }
  for (int i = 0; i < 8; ++i) {
    __m128i busy = x[i + 3];
    if (i == 3 || i == 4)
      busy = _mm_packus_epi16(inner[0][i - 3], inner[1][i - 3]);
    const __m128i smoothed = _mm_packus_epi16(smooth[0][i], smooth[1][i]);
    result[i] = _mm_or_si128(_mm_and_si128(flat, smoothed), _mm_andnot_si128(flat, busy));
  }
}

// One full tile of sixteen lines across one edge: samples 0-7 and 6-13 of each line are read as two
// eight-byte halves (never past the line's samples) and turned into columns.
void filterTile16(const uint8_t* in, int32_t lineLength, int32_t edge, int32_t k, uint8_t* target, int32_t targetStride) {
  __m128i low[16], high[16];
  for (int line = 0; line < 16; ++line) {
    const uint8_t* x = in + static_cast<std::ptrdiff_t>(line) * lineLength + edge - 7;
    low[line] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x));
    high[line] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + 6));
  }
  __m128i samples[14], lowColumns[8], highColumns[8];
  transpose16x8(low, lowColumns);
  transpose16x8(high, highColumns);
  for (int i = 0; i < 8; ++i)
    samples[i] = lowColumns[i];
  for (int i = 8; i < 14; ++i)
    samples[i] = highColumns[i - 6];
  __m128i result[8];
  filterEdges16(samples, k, result);
  for (int i = 0; i < 8; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + static_cast<std::ptrdiff_t>(i) * targetStride), result[i]);
}
#endif

// Filters every line but the last 8 across its block edges and writes the result transposed: sample
// (position p of line l) lands at out[p * lineCount + l]. Lines go in tiles so that the transposed
// writes of neighbouring lines share cache lines; a full tile is filtered sixteen lines at once where
// the vector unit allows.
void filterPass(const uint8_t* in, int32_t lineCount, int32_t lineLength, int32_t blocksAlong, uint8_t* out,
                const Ramp& ramp) {
  constexpr int32_t kTile = 16;
  const int32_t lastEdge = (blocksAlong - 1) * 8;
  const int32_t lines = lineCount - 8;
  for (int32_t first = 0; first < lines; first += kTile) {
    const int32_t end = first + kTile < lines ? first + kTile : lines;
#ifdef __SSE2__
    if (end - first == kTile) {
      for (int32_t edge = 8; edge <= lastEdge; edge += 8)
        filterTile16(in + static_cast<std::ptrdiff_t>(first) * lineLength, lineLength, edge, ramp.limit,
                     out + static_cast<std::ptrdiff_t>(edge - 4) * lineCount + first, lineCount);
      continue;
    }
#endif
    for (int32_t edge = 8; edge <= lastEdge; edge += 8) {
      uint8_t* target = out + static_cast<std::ptrdiff_t>(edge - 4) * lineCount;
      for (int32_t line = first; line < end; ++line) {
        uint8_t result[8];
        filterEdge(in + static_cast<std::ptrdiff_t>(line) * lineLength + edge - 7, ramp, result);
        for (int k = 0; k < 8; ++k)
          target[static_cast<std::ptrdiff_t>(k) * lineCount + line] = result[k];
      }
    }
  }
}

}  // namespace

void deblockPlane(int32_t stride, int32_t blocksAcross, int32_t blocksDown, uint8_t* plane, uint8_t* work,
                  int32_t strength) {
  const Ramp ramp(strength);
  const int32_t rows = blocksDown * 8;
  filterPass(plane, rows, stride, blocksAcross, work, ramp);
  filterPass(work, stride, rows, blocksDown, plane, ramp);
}

}  // namespace codecs
