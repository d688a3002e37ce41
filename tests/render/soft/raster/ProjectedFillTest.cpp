#include "render/soft/raster/ProjectedFill.h"

#include "BitmapCores.h"
#include "RasterFixtures.h"

#include <gtest/gtest.h>

namespace render {
namespace {

// A 2 × 2 bitmap of four colours through the mapping, painted on a 4 × 4 target at factor 1.
std::vector<uint32_t> paintProjected(const float mapping[3][3], bool clamped, uint32_t quality = 0)
{
    auto core = testing::makeCore(SBitmapCore::Premultiplied32, 2, 2, false);
    SBitmapCore& bitmap = *core;
    const uint32_t colours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    for (int32_t i = 0; i < 4; ++i)
        testing::setCorePixel(bitmap, i % 2, i / 2, colours[i]);
    testing::Scene scene(FormatAlpha32, 4, 4, 1);
    scene.context.quality = quality;
    RColor fill;
    setProjectedBitmapFill(fill, nullptr, &bitmap, mapping, 0, 0, clamped, true);
    EXPECT_EQ(fill.kind, RColor::kindProjectedBitmap);
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            out.push_back(scene.surface.pixel(x, y));
    return out;
}

TEST(ProjectedFillTest, DividesByTheProjectiveCoordinate)
{
    // u / w = x · 32768: half a bitmap pixel per device pixel, whether w is 1 or the scale doubles with w.
    const float half[3][3] = {{32768, 0, 0}, {0, 32768, 0}, {0, 0, 1}};
    const float doubled[3][3] = {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 2}};
    const std::vector<uint32_t> expected = {0xffff0000, 0xffff0000, 0xff00ff00, 0xff00ff00, 0xffff0000, 0xffff0000, 0xff00ff00, 0xff00ff00,
                                            0xff0000ff, 0xff0000ff, 0xffffffff, 0xffffffff, 0xff0000ff, 0xff0000ff, 0xffffffff, 0xffffffff};
    EXPECT_EQ(paintProjected(half, true), expected);
    EXPECT_EQ(paintProjected(doubled, true), expected);
    // Repeated fills read texture coordinates: a quarter of the bitmap per device pixel.
    const float texture[3][3] = {{16384, 0, 0}, {0, 16384, 0}, {0, 0, 1}};
    const std::vector<uint32_t> repeated = paintProjected(texture, false);
    EXPECT_EQ(repeated[0], 0xffff0000u);
    EXPECT_EQ(repeated[3], 0xff00ff00u);
    EXPECT_EQ(repeated[15], 0xffffffffu);
}

TEST(ProjectedFillTest, DegenerateMappingsStayInsideTheBitmap)
{
    const float zero[3][3] = {};
    const float huge[3][3] = {{1e30f, 0, 0}, {0, -1e30f, 0}, {0, 0, 1e-30f}};
    for (const auto* mapping : {&zero, &huge}) {
        for (const bool clamped : {true, false}) {
            for (const uint32_t quality : {0u, 1u}) {
                for (uint32_t pixel : paintProjected(*mapping, clamped, quality))
                    EXPECT_EQ(pixel >> 24, 255u);
            }
        }
    }
}

} // namespace
} // namespace render
