#include "render/soft/raster/ColorSpace.h"

#include <gtest/gtest.h>

namespace render {
namespace {

// Expected lanes from python3 with the IEC 61966-2-1 curves: x <= 0.04045 -> x / 12.92, else
// ((x + 0.055) / 1.055) ^ 2.4, and back with 12.92 x below 0.0031308, else 1.055 x ^ (1 / 2.4) - 0.055.
TEST(ColorSpace, AgreesWithTheSrgbStandard)
{
    struct ToLinear {
        uint16_t lane;
        uint16_t alpha;
        uint16_t expected;
    };
    const ToLinear toLinear[] = {{0, 255, 0},     {10, 255, 1},   {128, 255, 55}, {200, 255, 147},
                                 {255, 255, 255}, {64, 128, 27},  {100, 200, 43}};
    for (const ToLinear& c : toLinear) {
        const LanePixel out = colorToLinear({c.lane, c.lane, c.lane, c.alpha});
        EXPECT_EQ(out, (LanePixel{c.expected, c.expected, c.expected, c.alpha})) << c.lane << "/" << c.alpha;
    }
    // Sums of four samples (shift 2) and single samples (shift 0).
    struct ToSrgb {
        uint16_t lane;
        uint16_t alpha;
        int shift;
        uint16_t expected;
    };
    const ToSrgb toSrgb[] = {{12, 1020, 2, 28}, {220, 1020, 2, 128}, {800, 1020, 2, 229}, {40, 128, 0, 76}, {1, 255, 0, 13}};
    for (const ToSrgb& c : toSrgb) {
        const LanePixel out = colorToSrgb({c.lane, 0, 0, c.alpha}, c.shift);
        EXPECT_EQ(out.b, c.expected) << c.lane << "/" << c.alpha;
        EXPECT_EQ(out.a, c.alpha >> c.shift);
    }
    EXPECT_EQ(colorToLinear({9, 9, 9, 0}), (LanePixel{9, 9, 9, 0}));
    EXPECT_EQ(colorToSrgb({9, 9, 9, 3}, 2), LanePixel{});
}

} // namespace
} // namespace render
