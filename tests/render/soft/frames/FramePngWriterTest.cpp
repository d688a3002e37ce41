#include "render/soft/frames/FramePngWriter.h"

#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/PixelFormats.h"

#include "../raster/BitmapCores.h"
#include "../raster/RasterFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace render {
namespace {

std::string scratchFolder(const char* name)
{
    const auto path = std::filesystem::temp_directory_path() / ("frame-png-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path);
    return path.string();
}

// ImageMagick's RGBA of a PNG file, row by row.
std::vector<uint8_t> readBack(const std::string& path, int32_t& width, int32_t& height)
{
    std::string command = std::string(RENDER_CONVERT) + " '" + path + "' -format '%w %h\\n' -write info:- -depth 8 rgba:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    width = height = 0;
    if (std::fscanf(pipe, "%d %d\n", &width, &height) != 2) {
        pclose(pipe);
        return {};
    }
    std::vector<uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    const std::size_t got = std::fread(rgba.data(), 1, rgba.size(), pipe);
    pclose(pipe);
    rgba.resize(got);
    return rgba;
}

// A frame of two solid rectangles and a bitmap-filled one on an opaque white ground.
TEST(FramePngWriter, RectanglesReadBackInsideTheirBounds)
{
    testing::Scene scene(FormatOpaque32, 40, 30, 1);
    scene.surface.fill(0xFFFFFFFF);
    RColor& red = scene.solid(255, 0, 0, 255);
    RColor& blue = scene.solid(0, 0, 255, 255);
    auto core = testing::makeCore(SBitmapCore::Premultiplied32, 2, 2, false);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            testing::setCorePixel(*core, x, y, 0xFF00C000);
    RColor bitmapFill;
    setBitmapFill(bitmapFill, nullptr, core.get(), display::MATRIX(), false, false);
    buildCache(bitmapFill, &scene.context);
    auto redEdges = testing::polygonEdges({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, &red, ruleEvenOdd);
    auto blueEdges = testing::polygonEdges({{20, 4}, {36, 4}, {36, 10}, {20, 10}}, &blue, ruleEvenOdd);
    auto bitmapEdges = testing::polygonEdges({{4, 16}, {30, 16}, {30, 28}, {4, 28}}, &bitmapFill, ruleEvenOdd);
    scene.add(redEdges, red);
    scene.add(blueEdges, blue);
    scene.add(bitmapEdges, bitmapFill);
    scene.paint();

    const std::string folder = scratchFolder("rects");
    FramePngWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(folder, 1, error)) << error;
    ASSERT_TRUE(writer.writeFrame(0, scene.surface, error)) << error;
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> rgba = readBack(writer.pathOf(0), width, height);
    ASSERT_EQ(width, 40);
    ASSERT_EQ(height, 30);
    ASSERT_EQ(rgba.size(), 40u * 30u * 4u);
    struct Rect {
        int32_t xmin, ymin, xmax, ymax;
        uint32_t rgb;
    };
    const Rect rects[] = {{2, 2, 12, 12, 0xFF0000}, {20, 4, 36, 10, 0x0000FF}, {4, 16, 30, 28, 0x00C000}};
    for (const Rect& r : rects)
        for (int32_t y = r.ymin; y < r.ymax; ++y)
            for (int32_t x = r.xmin; x < r.xmax; ++x) {
                const uint8_t* p = &rgba[(std::size_t(y) * 40 + std::size_t(x)) * 4];
                ASSERT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], r.rgb) << x << "," << y;
            }
    const uint8_t* outside = &rgba[(29 * 40 + 39) * 4];
    EXPECT_EQ(outside[0] & outside[1] & outside[2], 0xFF);
    releaseCache(bitmapFill);
    std::filesystem::remove_all(folder);
}

TEST(FramePngWriter, EveryNthFrameAndUnwritableFolders)
{
    const std::string folder = scratchFolder("every");
    BitmapSurface surface(FormatAlpha32, 4, 4);
    FramePngWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(folder, 5, error)) << error;
    for (int64_t frame = 0; frame < 20; ++frame)
        ASSERT_TRUE(writer.writeFrame(frame, surface, error)) << error;
    EXPECT_EQ(writer.filesWritten(), 4);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 4);
    EXPECT_TRUE(std::filesystem::exists(writer.pathOf(15)));

    // A folder that is a file, one inside a file, and a frame step of 0.
    const std::string file = folder + "/frame-000000.png";
    FramePngWriter refused;
    EXPECT_FALSE(refused.open(file, 1, error));
    EXPECT_FALSE(refused.open(file + "/inside", 1, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(refused.open(folder, 0, error));
    std::filesystem::remove_all(folder);
}

TEST(FramePngWriter, FiveFiveFiveTargetsAreWidened)
{
    BitmapSurface surface(0, 3, 1);
    surface.setPixel(1, 0, 0x7C00);
    const std::string folder = scratchFolder("x555");
    FramePngWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(folder, 1, error)) << error;
    ASSERT_TRUE(writer.writeFrame(0, surface, error)) << error;
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> rgba = readBack(writer.pathOf(0), width, height);
    ASSERT_EQ(rgba.size(), 12u);
    EXPECT_EQ(rgba[4], 255);
    EXPECT_EQ(rgba[5], 0);
    EXPECT_EQ(rgba[7], 255);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace render
