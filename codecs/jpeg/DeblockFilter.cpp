#include "codecs/jpeg/DeblockFilter.h"

#include <cstddef>

namespace codecs {

namespace {

// Correction of an edge step d: followed up to K, ramped back to 0 by 2K, dropped beyond.
struct Ramp {
  int16_t values[512];

  explicit Ramp(int32_t strength) {
    int32_t k = strength / 4;
    if (k > 127)
      k = 127;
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

// Filters every line but the last 8 across its block edges and writes the result transposed: sample
// (position p of line l) lands at out[p * lineCount + l]. Lines go in tiles so that the transposed
// writes of neighbouring lines share cache lines.
void filterPass(const uint8_t* in, int32_t lineCount, int32_t lineLength, int32_t blocksAlong, uint8_t* out,
                const Ramp& ramp) {
  constexpr int32_t kTile = 16;
  const int32_t lastEdge = (blocksAlong - 1) * 8;
  const int32_t lines = lineCount - 8;
  for (int32_t first = 0; first < lines; first += kTile) {
    const int32_t end = first + kTile < lines ? first + kTile : lines;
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
