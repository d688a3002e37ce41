#include "DrawnStage.h"

#include <gtest/gtest.h>

#include <string>

namespace displaytest {
namespace {

// A morph whose start and end differ by even steps, so that its half-way state is exact: a focal
// gradient square with a filled, miter-joined outline.
const char* const kMorph = R"(morph grow version 2
  fill focal 0.25 0.75 startmatrix 0.0625 0 0 0.0625 1400 1400 endmatrix 0.0625 0 0 0.0625 1400 1400 stops 0:#ff0000ff/0:#ff0000ff 255:#0000ffff/255:#0000ffff
  stroke 40 120 miter 3 fill solid #c00040ff #4000c0ff
  startedges
  use fill0 1 line 1
  move 400 400
  line 1600 0
  line 0 1600
  line -1600 0
  line 0 -1600
  endedges
  move 400 400
  line 2400 0
  line 0 2400
  line -2400 0
  line 0 -2400
end
place grow 1 ratio 32768
)";

const char* const kHalfWay = R"(shape half version 4
  fill focal 0.5 matrix 0.0625 0 0 0.0625 1400 1400 stops 0:#ff0000ff 255:#0000ffff
  stroke 80 #800080ff join miter 3 fill solid #800080ff
  use fill0 1 line 1
  move 400 400
  line 2000 0
  line 0 2000
  line -2000 0
  line 0 -2000
end
place half 1
)";

TEST(MorphLineDraw, HalfWayAFilledMiteredOutlineAndAFocalGradientDrawAsTheirPlainShape)
{
    DrawnStage<> morph(kMorph);
    DrawnStage<> plain(kHalfWay);
    int differing = 0, painted = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            differing += morph.pixel(x, y) != plain.pixel(x, y);
            painted += plain.pixel(x, y) != morph.pixel(199, 199);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 100 * 100) << "the square and its outline are drawn";
}

} // namespace
} // namespace displaytest
