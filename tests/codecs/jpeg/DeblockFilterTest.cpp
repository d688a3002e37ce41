#include "codecs/jpeg/DeblockFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace codecs {
namespace {

constexpr int kSide = 32;

// A 32 x 32 plane whose rows all hold the same 14 samples around the block edge at x = 16 (positions
// 9 to 22) and repeat their ends elsewhere, so only the vertical edge at 16 has anything to filter.
std::vector<uint8_t> planeAroundEdge(const std::vector<int>& samples) {
  std::vector<uint8_t> plane(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      int i = x < 9 ? 0 : x > 22 ? 13 : x - 9;
      plane[y * kSide + x] = uint8_t(samples[i]);
    }
  return plane;
}

// Positions 12 to 19 (the filter's eight outputs) of a row well inside the rows both passes cover.
std::vector<int> filtered(const std::vector<int>& samples, int strength) {
  std::vector<uint8_t> plane = planeAroundEdge(samples);
  std::vector<uint8_t> work(plane.size());
  deblockPlane(kSide, kSide / 8, kSide / 8, plane.data(), work.data(), strength);
  std::vector<int> out;
  for (int x = 12; x < 20; ++x)
    out.push_back(plane[10 * kSide + x]);
  return out;
}

TEST(DeblockFilter, NearlyFlatEdgeIsSmoothedWhateverTheStrength) {
  // Six of the seven neighbour pairs are equal: each output is the 7-tap mean with its centre counted twice.
  const std::vector<int> step = {100, 100, 100, 100, 100, 100, 100, 110, 110, 110, 110, 110, 110, 110};
  const std::vector<int> expected = {100, 101, 103, 104, 106, 108, 109, 110};
  EXPECT_EQ(filtered(step, 0), expected);
  EXPECT_EQ(filtered(step, 3), expected);
  EXPECT_EQ(filtered(step, 400), expected);
}

TEST(DeblockFilter, BusyEdgeMovesTheTwoInnerSamplesByTheRamp) {
  // d = (x5 - x8 + 3 (x7 - x6) + 4) >> 3 = (100 - 110 + 90 + 4) >> 3 = 10.
  const std::vector<int> busy = {90, 100, 90, 100, 90, 100, 90, 120, 110, 120, 110, 120, 110, 120};
  struct Case {
    int strength;
    int inner0, inner1;
  };
  const Case cases[] = {
      {64, 100, 110},  // K = 16: the full step of 10
      {24, 92, 118},   // K = 6: ramped back to 2K - 10 = 2
      {16, 90, 120},   // K = 4: 10 is beyond 2K, no change
      {3, 90, 120},    // K = 0: no change
      {4000, 100, 110},  // K capped at 127
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    std::vector<int> expected = {100, 90, 100, c.inner0, c.inner1, 110, 120, 110};
    EXPECT_EQ(filtered(busy, c.strength), expected);
  }
}

TEST(DeblockFilter, FlatPlaneIsUnchanged) {
  std::vector<uint8_t> plane(kSide * kSide, 77);
  std::vector<uint8_t> work(plane.size());
  deblockPlane(kSide, kSide / 8, kSide / 8, plane.data(), work.data(), 256);
  for (int y = 4; y < kSide - 12; ++y)
    for (int x = 4; x < kSide - 12; ++x)
      ASSERT_EQ(plane[y * kSide + x], 77) << x << "," << y;
}

TEST(DeblockFilter, ResultsClampToTheByteRange) {
  // d = (250 - 0 + 3 (0 - 255) + 4) >> 3 = -64; K = 127 so delta = -64: 255 - 64 and 0 + 64.
  const std::vector<int> cliff = {0, 250, 0, 250, 0, 250, 255, 0, 0, 250, 0, 250, 0, 250};
  std::vector<int> expected = {250, 0, 250, 191, 64, 0, 250, 0};
  EXPECT_EQ(filtered(cliff, 4000), expected);
  // d = (255 - 0 + 0 + 4) >> 3 = 32: x6 = 250 + 32 saturates at 255, x7 = 250 - 32.
  const std::vector<int> ledge = {0, 9, 0, 9, 0, 255, 250, 250, 0, 9, 0, 9, 0, 9};
  expected = {9, 0, 255, 255, 218, 0, 9, 0};
  EXPECT_EQ(filtered(ledge, 4000), expected);
}

}  // namespace
}  // namespace codecs
