#include "codecs/jpeg/YCbCrRows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace codecs {
namespace {

// Row lengths around the vector widths, so that whole groups, tails and rows shorter than one group
// are all met.
const int kLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 2047};

TEST(YCbCrRows, SplitTriplesPutsEachSampleInItsPlane) {
  std::mt19937 random(3);
  for (int count : kLengths) {
    std::vector<uint8_t> triples(3 * count);
    for (uint8_t& sample : triples)
      sample = uint8_t(random());
    // One guard byte past each row shows that nothing is written beyond it.
    std::vector<uint8_t> planes[3];
    for (auto& plane : planes)
      plane.assign(count + 1, 0xA5);
    splitTriples(triples.data(), count, planes[0].data(), planes[1].data(), planes[2].data());
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(planes[c][i], triples[3 * i + c]) << "count " << count << " plane " << c << " at " << i;
      EXPECT_EQ(planes[c][count], 0xA5) << "count " << count;
    }
  }
}

uint32_t referenceWord(int y, int cb, int cr) {
  auto clamp = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  // The 16.16 factors with the shifts written as floor divisions.
  auto floorShift = [](int64_t v) { return double(v >= 0 ? v / 65536 : -((-v + 65535) / 65536)); };
  cb -= 128;
  cr -= 128;
  return 0xff000000u | clamp(y + floorShift(int64_t(cr) * 91881)) << 16 |
         clamp(y - floorShift(int64_t(cb) * 22554 + int64_t(cr) * 46802)) << 8 | clamp(y + floorShift(int64_t(cb) * 116130));
}

TEST(YCbCrRows, ConversionMatchesTheFixedPointFormulaEverywhere) {
  // Every luminance against every difference pair in steps that reach both ends and the centre, in
  // rows long enough for the vector path, then random rows of every length.
  std::vector<uint8_t> y, cb, cr;
  for (int l = 0; l < 256; l += 3)
    for (int b = 0; b < 256; b += 5)
      for (int r = 0; r < 256; r += 5) {
        y.push_back(uint8_t(l == 255 ? 255 : l));
        cb.push_back(uint8_t(b));
        cr.push_back(uint8_t(r == 255 ? 255 : r));
      }
  for (int extreme : {0, 127, 128, 255}) {
    y.push_back(255);
    cb.push_back(uint8_t(extreme));
    cr.push_back(uint8_t(255 - extreme));
  }
  std::vector<uint32_t> out(y.size());
  yCbCrToWords(y.data(), cb.data(), cr.data(), int32_t(y.size()), out.data());
  for (size_t i = 0; i < y.size(); ++i)
    ASSERT_EQ(out[i], referenceWord(y[i], cb[i], cr[i])) << int(y[i]) << "," << int(cb[i]) << "," << int(cr[i]);

  std::mt19937 random(5);
  for (int count : kLengths) {
    std::vector<uint8_t> rows[3];
    for (auto& row : rows) {
      row.resize(count);
      for (uint8_t& sample : row)
        sample = uint8_t(random());
    }
    std::vector<uint32_t> words(count + 1, 0x5A5A5A5Au);
    yCbCrToWords(rows[0].data(), rows[1].data(), rows[2].data(), count, words.data());
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(words[i], referenceWord(rows[0][i], rows[1][i], rows[2][i])) << "count " << count << " at " << i;
    EXPECT_EQ(words[count], 0x5A5A5A5Au) << "count " << count;
  }
}

}  // namespace
}  // namespace codecs
