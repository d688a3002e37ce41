#include "display/ColorTransform.h"
#include "display/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace display;

namespace {

MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0)
{
    MATRIX m;
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
    return m;
}

TEST(Geometry, FixedPointRounding)
{
    EXPECT_EQ(fixedMul(0x8000, 1), 1);
    EXPECT_EQ(fixedMul(0x8000, -1), 0);
    EXPECT_EQ(fixedMul(0x10000, -123456789), -123456789);
    EXPECT_EQ(fixedDiv(3, 2), 98304);
    EXPECT_EQ(fixedDiv(-3, 2), -98304);
    EXPECT_EQ(fixedDiv(1, 0), 0x7fffffff);
    EXPECT_EQ(fixedDiv(0x7fffffff, 1), 0x7fffffff);
}

TEST(Geometry, PointMapping)
{
    // Every product rounds by itself: 0.5 + 0.5 gives 2, not 1.
    const MATRIX half = fixedMatrix(0x8000, 0, 0x8000, 0x10000);
    EXPECT_EQ(half.transformPoint({1, 1}), (SPOINT{2, 1}));
    EXPECT_EQ(MATRIX::identity(false).transformPoint({-2147483647, 12345}), (SPOINT{-2147483647, 12345}));
    EXPECT_EQ(MATRIX::identity(true).transformPoint({-16777215, 12345}), (SPOINT{-16777215, 12345}));
    MATRIX scale = MATRIX::scaleFloat(1.5f, 2.0f);
    scale.tx = 10;
    EXPECT_EQ(scale.transformPoint({3, 3}), (SPOINT{14, 6}));  // 4.5 rounds to even
    EXPECT_TRUE(scale.transformRect(SRECT()).isEmpty());
    const SRECT mapped = MATRIX::rotationFixed(90 << 16).transformRect({0, 100, 0, 50});
    EXPECT_EQ(mapped, (SRECT{-50, 0, 0, 100}));
}

TEST(Geometry, ConcatTurnsFixedOperandIntoFloat)
{
    MATRIX fixed = MATRIX::scaleFixed(0x20000, 0x20000);
    fixed.tx = 100;
    MATRIX floating = MATRIX::scaleFloat(0.5f, 0.25f);
    floating.tx = 7;
    const MATRIX out = MATRIX::concat(fixed, floating);
    EXPECT_TRUE(fixed.isFloat());
    EXPECT_TRUE(out.isFloat());
    EXPECT_EQ(out.fa(), 1.0f);
    EXPECT_EQ(out.fd(), 0.5f);
    EXPECT_EQ(out.tx, 57);
    EXPECT_EQ(out.fb(), 0.0f);
}

// Both modes give the same six floats; fixed values are exact multiples of 2^-16.
TEST(Geometry, MatricesAsFloats)
{
    MATRIX fixed;
    fixed.a = 0x18000, fixed.b = -0x4000, fixed.c = 1, fixed.d = -0x10000, fixed.tx = 200, fixed.ty = -40;
    const std::array<float, 6> expected {1.5f, -0.25f, 1.0f / 65536, -1.0f, 200.0f, -40.0f};
    EXPECT_EQ(MATRIX::toFloats(fixed), expected);
    MATRIX floating = MATRIX::identity(true);
    floating.setFloats(1.5f, -0.25f, 1.0f / 65536, -1.0f);
    floating.tx = 200, floating.ty = -40;
    EXPECT_EQ(MATRIX::toFloats(floating), expected);
}

TEST(Geometry, Inversion)
{
    MATRIX inverse;
    ASSERT_TRUE(fixedMatrix(0x20000, 0, 0, 0x20000, 40, -20).invert(inverse, false));
    EXPECT_EQ(inverse.a, 0x8000);
    EXPECT_EQ(inverse.d, 0x8000);
    EXPECT_EQ(inverse.tx, -20);
    EXPECT_EQ(inverse.ty, 10);

    inverse = fixedMatrix(5, 5, 5, 5);
    EXPECT_FALSE(fixedMatrix(0x10000, 0x10000, 0x10000, 0x10000).invert(inverse, false));
    EXPECT_EQ(inverse, MATRIX::identity(false));
    EXPECT_FALSE(MATRIX::scaleFloat(1e-40f, 1.0f).invert(inverse, true));
    EXPECT_EQ(inverse, MATRIX::identity(true));

    // A rotated fixed matrix inverts through the normalised determinant.
    const MATRIX rotated = fixedMatrix(0, 0x20000, -0x20000, 0, 300, 500);
    ASSERT_TRUE(rotated.invert(inverse, false));
    MATRIX r = rotated;
    const MATRIX back = MATRIX::concat(r, inverse);
    EXPECT_TRUE(back.isIdentity()) << back.a << " " << back.b << " " << back.tx;
}

TEST(Geometry, RectToRect)
{
    EXPECT_EQ(MATRIX::mapRectToRect({0, 1, 0, 100}, {0, 400, 0, 100}, false).a, 400 << 16);
    EXPECT_EQ(MATRIX::mapRectToRect({0, 100, 0, 100}, {50, 50, 0, 100}, false).a, 0);
    const MATRIX f = MATRIX::mapRectToRect({10, 20, 10, 20}, {0, 100, 0, 100}, true);
    EXPECT_EQ(f.fa(), 10.0f);
    EXPECT_EQ(f.transformPoint({10, 20}), (SPOINT{0, 100}));
}

TEST(Geometry, Lengths)
{
    EXPECT_EQ(pointLength({3000, 4000}), 5000);
    EXPECT_EQ(pointLength({-2147483647 - 1, 0}), 0x7fffffff);
    EXPECT_EQ(pointLength({0, -77}), 77);
    EXPECT_EQ(pointLength({0, 0}), 0);
    EXPECT_EQ(MATRIX::scaleFixed(0, 0).scaleLineWidth(20), 1);
    EXPECT_EQ(MATRIX().scaleLineWidth(20), 20);
    EXPECT_EQ(rectPointAt({0, 10, 0, 20}, 9), (SPOINT{5, 10}));
}

TEST(Geometry, RotationQuirk)
{
    const MATRIX m = MATRIX::rotationFloat(90);
    EXPECT_NEAR(m.fa(), -2.05e-10, 0.01e-10);
    EXPECT_EQ(m.fa(), m.fd());
    EXPECT_NE(m.fa(), 0.0f);
    EXPECT_FALSE(MATRIX::rotationFixed(90 << 16).isRotatedOrSkewed());
    EXPECT_TRUE(MATRIX::rotationFixed(45 << 16).isRotatedOrSkewed());
}

TEST(Geometry, Decompose)
{
    MATRIX m = MATRIX::scaleFixed(0x20000, 0x10000);
    MATRIX r = MATRIX::rotationFixed(30 << 16);
    const MATRIX sr = MATRIX::concat(m, r);
    int32_t sx, sy, angle;
    bool skewed = true;
    sr.decompose(sx, sy, angle, &skewed);
    EXPECT_NEAR(sx, 0x20000, 4);
    EXPECT_NEAR(sy, 0x10000, 4);
    EXPECT_NEAR(angle, 30 << 16, 64);
    EXPECT_FALSE(skewed);
    fixedMatrix(0x10000, 0, 0x8000, 0x10000).decompose(sx, sy, angle, &skewed);
    EXPECT_TRUE(skewed);
}

TEST(Geometry, Rectangles)
{
    EXPECT_EQ(rectIntersect({0, 10, 0, 10}, {10, 20, 0, 10}), (SRECT{10, 10, 0, 10}));
    EXPECT_TRUE(rectIntersect({0, 10, 0, 10}, {11, 20, 0, 10}).isEmpty());
    EXPECT_TRUE(rectUnion(SRECT(), SRECT()).isEmpty());
    EXPECT_EQ(rectUnion(SRECT(), {1, 2, 3, 4}), (SRECT{1, 2, 3, 4}));
    SRECT r{0, 10, 0, 10};
    rectInset(r, 6);
    EXPECT_TRUE(r.isEmpty());
    SRECT p;
    rectIncludePoint(p, {5, -5});
    EXPECT_EQ(p, (SRECT{5, 5, -5, -5}));
    EXPECT_TRUE(rectNearlyEqual(SRECT(), SRECT(), 0));
    EXPECT_FALSE(rectNearlyEqual(SRECT(), p, 100));
}

TEST(Geometry, FloatHelpers)
{
    FloatMatrix m{2, 0, 0, 4, 10, 20};
    const FloatMatrix inverse = m.invert();
    EXPECT_EQ(inverse.a, 0.5f);
    EXPECT_EQ(inverse.ty, -5.0f);
    EXPECT_EQ((FloatMatrix{1, 1, 1, 1, 3, 3}).invert().tx, 0.0f);
    FloatRect r;
    r.includePoint(1.4f, 2.6f);
    r.includePoint(-3.5f, 0);
    EXPECT_EQ(r.toSRECT(), (SRECT{-4, 1, 0, 3}));
}

TEST(Geometry, Pixels)
{
    EXPECT_EQ(scalePixelByAlpha(0xffffffff, 128), 0x80808080u);
    EXPECT_EQ(unpremultiplyPixel(0x80404040), 0x807f7f7fu);
}

TEST(ColorTransformTest, LanesClampAndConcat)
{
    ColorTransform ct;
    ct.multiplier[ColorTransform::Red] = 512;
    ct.updateFlags();
    uint16_t lanes[4] = {200, 200, 200, 200};
    ct.applyToLanes(lanes, 1);
    EXPECT_EQ(lanes[2], 255);
    EXPECT_EQ(lanes[0], 200);

    ColorTransform shift;
    shift.offset[ColorTransform::Blue] = -300;
    shift.updateFlags();
    EXPECT_EQ(shift.flags, ColorTransform::HasOffsets);
    shift.applyToLanes(lanes, 1);
    EXPECT_EQ(lanes[0], 0);

    ColorTransform half;
    half.multiplier[ColorTransform::Alpha] = 128;
    half.updateFlags();
    ColorTransform both = ColorTransform::concatInto(half, shift);
    EXPECT_EQ(both.offset[ColorTransform::Blue], -300);
    EXPECT_EQ(both.multiplier[ColorTransform::Alpha], 128);
    half.concat(ColorTransform());
    EXPECT_EQ(half.flags, ColorTransform::HasMultipliers);
}

} // namespace
