#include "render/soft/frames/FramePngWriter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "tools/filterpng/FilterPng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

std::unique_ptr<render::BitmapSurface> square()
{
    auto surface = std::make_unique<render::BitmapSurface>(2, 10, 10);
    surface->fill(0xFF0000FF);
    return surface;
}

TEST(FilterPngTest, GlowAndBlurGrowTheImageThroughAPngRoundTrip)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "filterpng-test.png";
    std::string error;
    auto input = square();
    ASSERT_TRUE(render::writeSurfacePng(*input, path.string(), error)) << error;
    std::unique_ptr<render::BitmapSurface> image = filterpng::readPng(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(3, 3), 0xFF0000FFu);

    // A glow (red, blur 6, strength 2, one pass, source drawn) and a blur of 4 with one pass.
    std::vector<uint8_t> record;
    ASSERT_TRUE(filterpng::parseHex("02 02 FF0000FF 00000600 00000600 0002 21"
                                    "01 00000400 00000400 08",
                                    record));
    ASSERT_TRUE(filterpng::applyFilterList(image, record, error)) << error;
    // Glow radius 4 on each side, then blur radius 2.
    EXPECT_EQ(image->width(), 10 + 8 + 4);
    EXPECT_EQ(image->height(), 22);
    EXPECT_EQ(image->pixel(11, 11) & 0xFF0000FFu, 0xFF0000FFu);
    EXPECT_EQ(image->pixel(0, 0), 0u);
    EXPECT_NE(image->pixel(3, 11) >> 24, 0u);
    EXPECT_EQ(image->pixel(3, 11) & 0xFFu, 0u) << "the glow is red";
}

TEST(FilterPngTest, RefusesMalformedInput)
{
    std::vector<uint8_t> record;
    EXPECT_FALSE(filterpng::parseHex("0", record));
    EXPECT_FALSE(filterpng::parseHex("zz", record));
    ASSERT_TRUE(filterpng::parseHex("0101", record));
    auto image = square();
    std::string error;
    EXPECT_FALSE(filterpng::applyFilterList(image, record, error));
    EXPECT_EQ(error, "the filter list ends early");
    EXPECT_FALSE(filterpng::readPng("/nonexistent/filterpng.png"));
}

} // namespace
