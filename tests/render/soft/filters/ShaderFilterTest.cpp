#include "render/soft/filters/PlayerShaderFilter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/shader/ShaderProgramData.h"
#include "tests/render/soft/shader/ShaderPrograms.h"

#include <gtest/gtest.h>

#include <memory>

namespace render {
namespace {

using display::SRECT;

// out = sample(input 1, output coordinate), nearest.
std::shared_ptr<ShaderProgramData> copyingShader()
{
    auto data = std::make_shared<ShaderProgramData>();
    shadertest::Program program(8);
    program.io(ShaderInterpreter::LoadX, 0, 0).io(ShaderInterpreter::LoadY, 1, 0);
    program.io(ShaderInterpreter::Sample, 4, 0xF, 1, 0, 1).io(ShaderInterpreter::Output, 4, 0xF);
    data->code = program.finish();
    return data;
}

BitmapSurface pattern(int32_t width, int32_t height)
{
    BitmapSurface surface(2, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t alpha = 128 + uint32_t(x * 16 + y);
            surface.setPixel(x, y, alpha << 24 | uint32_t(x * 9) << 16 | uint32_t(y * 20) << 8 | 7);
        }
    return surface;
}

TEST(ShaderFilterTest, CopiesTheSourceThroughTheInterpreterInFourAndRemainderRuns)
{
    const int shaderObject = 0;
    for (int32_t width : {7, 3, 8}) {
        BitmapSurface source = pattern(width, 3);
        BitmapSurface destination(2, width, 3);
        PlayerShaderFilter filter;
        filter.setShader(&shaderObject, copyingShader());
        const SRECT all{0, width, 0, 3};
        SRECT bounds;
        filter.growBounds(all, SRECT{5, 6, 5, 6}, bounds, 1, {});
        EXPECT_EQ(bounds, all);
        ASSERT_TRUE(filter.apply(&source, all, &destination, all, all, {}, nullptr));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(destination.pixel(x, y), source.pixel(x, y)) << width << ": " << x << "," << y;
    }
}

TEST(ShaderFilterTest, ExtensionsGrowTheOutputAndSamplesBeyondTheSourceAreClear)
{
    const int shaderObject = 0;
    BitmapSurface source = pattern(5, 2);
    PlayerShaderFilter filter;
    filter.setShader(&shaderObject, copyingShader());
    filter.leftExtension = 2;
    filter.bottomExtension = 1;
    SRECT bounds;
    filter.growBounds(SRECT{0, 5, 0, 2}, SRECT{0, 5, 0, 2}, bounds, 20, {});
    EXPECT_EQ(bounds, (SRECT{-40, 5, 0, 22}));
    BitmapSurface destination(2, 7, 3);
    destination.fill(0x11111111);
    // The destination rectangle is the grown bounds: the output starts the left extension before the source.
    ASSERT_TRUE(filter.apply(&source, SRECT{0, 5, 0, 2}, &destination, SRECT{-2, 5, 0, 3}, SRECT{0, 5, 0, 2}, {},
                             nullptr));
    EXPECT_EQ(destination.pixel(0, 0), 0u);
    EXPECT_EQ(destination.pixel(1, 1), 0u);
    EXPECT_EQ(destination.pixel(2, 0), source.pixel(0, 0));
    EXPECT_EQ(destination.pixel(6, 1), source.pixel(4, 1));
    EXPECT_EQ(destination.pixel(3, 2), 0u) << "below the source";

    // A clone runs the same program; filters compare by shader and program.
    std::unique_ptr<PlayerFilter> copy = filter.clone();
    EXPECT_TRUE(copy->equals(filter));
    BitmapSurface again(2, 7, 3);
    ASSERT_TRUE(copy->apply(&source, SRECT{0, 5, 0, 2}, &again, SRECT{-2, 5, 0, 3}, SRECT{0, 5, 0, 2}, {}, nullptr));
    EXPECT_EQ(again.pixel(6, 1), source.pixel(4, 1));
    PlayerShaderFilter other;
    EXPECT_FALSE(other.equals(filter));
    other.setShader(&shaderObject, copyingShader());
    EXPECT_FALSE(other.equals(filter)) << "the same shader made again";
}

} // namespace
} // namespace render
