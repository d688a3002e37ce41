#include "codecs/BackgroundThreadManager.h"
#include "display/ColorTransform.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterServices.h"
#include "render/soft/raster/RasterTables.h"

#include <gtest/gtest.h>

namespace render {
namespace {

using display::SPOINT;
using display::SRECT;

BitmapSurface numbered(int32_t format, int32_t w, int32_t h)
{
    BitmapSurface s(format, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s.setPixel(x, y, 0xff000000u | uint32_t(y << 8) | uint32_t(x));
    return s;
}

TEST(SurfaceOperationsTest, NegativeDestinationClipsTheSource)
{
    BitmapSurface source = numbered(1, 10, 10);
    BitmapSurface destination(1, 10, 10);
    BlitSource blit = BlitSource::fromSurface(source);
    SRECT changed;
    blitSurface(blit, destination, {0, 10, 0, 10}, {-3, -3}, nullptr, nullptr, false, &changed);
    EXPECT_EQ(changed, (SRECT{0, 7, 0, 7}));
    EXPECT_EQ(destination.pixel(0, 0), source.pixel(3, 3));
    EXPECT_EQ(destination.pixel(6, 6), source.pixel(9, 9));
    EXPECT_EQ(destination.pixel(7, 7), 0u);
    EXPECT_EQ(source.lockCount() + destination.lockCount(), 0);
}

TEST(SurfaceOperationsTest, BlitsOutsideEitherSurfaceChangeNothing)
{
    BitmapSurface source = numbered(2, 4, 4);
    BitmapSurface destination(2, 4, 4);
    BlitSource blit = BlitSource::fromSurface(source);
    SRECT changed{1, 2, 3, 4};
    blitSurface(blit, destination, {10, 20, 10, 20}, {0, 0}, nullptr, nullptr, false, &changed);
    blitSurface(blit, destination, {0, 4, 0, 4}, {4, 0}, nullptr, nullptr, false, &changed);
    EXPECT_EQ(changed, (SRECT{1, 2, 3, 4}));
    EXPECT_EQ(destination.pixel(0, 0), 0u);
}

TEST(SurfaceOperationsTest, RowConvertersBetweenFormats)
{
    initRasterTables(1);
    struct Case {
        const char* name;
        int32_t sourceFormat;
        uint32_t sourcePixel;
        int32_t destinationFormat;
        uint32_t destinationPixel;
        uint32_t expected;
    };
    const Case cases[] = {
        {"white to 16 bits saturates", 1, 0xffffffff, 0, 0, 0x7fff},
        {"red 12 expands to 95", 0, 12u << 10, 2, 0, 0xff5f0000},
        {"half white over white", 2, 0x80808080, 1, 0xffffffff, 0xffffffff},
        {"opaque copy forces alpha", 1, 0x00123456, 2, 0, 0xff123456},
        {"transparent source leaves 16 bits", 2, 0, 0, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        BitmapSurface source(c.sourceFormat, 1, 1);
        source.setPixel(0, 0, c.sourcePixel);
        BitmapSurface destination(c.destinationFormat, 1, 1);
        destination.setPixel(0, 0, c.destinationPixel);
        BlitSource blit = BlitSource::fromSurface(source);
        blitSurface(blit, destination, {0, 1, 0, 1}, {0, 0}, nullptr, nullptr, false, nullptr);
        EXPECT_EQ(destination.pixel(0, 0), c.expected) << c.name;
    }
}

TEST(SurfaceOperationsTest, AlphaSurfaceMultipliesTheSource)
{
    BitmapSurface source(2, 2, 1);
    source.fill(0xffffffff);
    BitmapSurface alpha(2, 2, 1);
    alpha.setPixel(0, 0, 0x80000000);
    alpha.setPixel(1, 0, 0);
    BitmapSurface destination(2, 2, 1);
    BlitSource blit = BlitSource::fromSurface(source);
    SPOINT alphaPoint{0, 0};
    blitSurface(blit, destination, {0, 2, 0, 1}, {0, 0}, &alpha, &alphaPoint, true, nullptr);
    EXPECT_EQ(destination.pixel(0, 0), 0x7f7f7f7fu) << "every channel × 128 / 256, truncated";
    EXPECT_EQ(destination.pixel(1, 0), 0u);
}

TEST(SurfaceOperationsTest, FillAndScroll)
{
    BitmapSurface s = numbered(2, 4, 3);
    fillSurfaceRect(s, {1, 3, 1, 2}, 0);
    EXPECT_EQ(s.pixel(1, 1), 0u);
    EXPECT_EQ(s.pixel(3, 1), 0xff000103u);
    BitmapSurface sixteen(0, 2, 2);
    sixteen.fill(0x1234);
    fillSurfaceRect(sixteen, {0, 2, 0, 2}, 0);
    EXPECT_EQ(sixteen.pixel(1, 1), 0x1234u) << "16-bit surfaces are not filled in memory";

    BitmapSurface before = numbered(2, 4, 3);
    BitmapSurface scrolled = numbered(2, 4, 3);
    scrollSurface(scrolled, 5, 0, 3, 4);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(scrolled.pixel(x, y), before.pixel(x, y));
    scrollSurface(scrolled, 1, -1, 3, 4);
    EXPECT_EQ(scrolled.pixel(1, 0), before.pixel(0, 1));
    EXPECT_EQ(scrolled.pixel(3, 1), before.pixel(2, 2));
}

TEST(SurfaceOperationsTest, ColorTransformBandsMatchOneThread)
{
    display::ColorTransform transform;
    transform.multiplier[display::ColorTransform::Red] = 128;
    transform.offset[display::ColorTransform::Blue] = 40;
    transform.multiplier[display::ColorTransform::Alpha] = 200;
    transform.updateFlags();
    BitmapSurface single = numbered(2, 300, 300);
    BitmapSurface banded = numbered(2, 300, 300);
    applyColorTransform(single, {0, 300, 0, 300}, transform);
    codecs::BackgroundThreadManager pool(4);
    RasterServices services;
    services.jobPool = &pool;
    services.useWorkerThreads = true;
    applyColorTransform(banded, {0, 300, 0, 300}, transform, &services);
    EXPECT_GT(pool.jobsRun(), 0);
    for (int32_t y = 0; y < 300; y += 7)
        for (int32_t x = 0; x < 300; x += 11)
            ASSERT_EQ(single.pixel(x, y), banded.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(single.pixel(0, 0) >> 24, (200u * 255) >> 8);

    BitmapSurface faded = numbered(2, 1, 1);
    display::ColorTransform half;
    half.multiplier[display::ColorTransform::Alpha] = 128;
    half.updateFlags();
    applyColorTransform(faded, {0, 1, 0, 1}, half);
    EXPECT_EQ(faded.pixel(0, 0), 0x7f000000u) << "the alpha-scale path";
}

} // namespace
} // namespace render
