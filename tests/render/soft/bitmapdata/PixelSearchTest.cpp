#include "BitmapDataFixture.h"
#include "BitmapDataReference.inc"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"

#include <gtest/gtest.h>

#include <map>

namespace render {
namespace {

using display::SPOINT;
using display::SRECT;

class PixelSearchTest : public ::testing::Test, public testing::BitmapDataFixture {};

TEST_F(PixelSearchTest, FloodFillRegionsEqualFourConnectedLabels)
{
    using namespace bitmapdata_reference;
    PlayerBitmapData& bitmap = make(floodWidth, floodHeight, false, 0);
    for (int32_t y = 0; y < floodHeight; ++y)
        for (int32_t x = 0; x < floodWidth; ++x)
            bitmap.pixelRow(y)[x] = floodLabels[y * floodWidth + x] ? 0xFFFFFFFFu : 0xFF000000u;
    const SRECT whole{0, floodWidth, 0, floodHeight};
    uint32_t next = 1;
    for (int32_t y = 0; y < floodHeight; ++y)
        for (int32_t x = 0; x < floodWidth; ++x)
            if (bitmap.pixelRow(y)[x] == 0xFFFFFFFFu) {
                SRECT changed;
                EXPECT_TRUE(bitmap.floodFill(whole, x, y, next++, changed));
                EXPECT_LE(changed.xmin, x);
                EXPECT_EQ(changed.ymin, y);
            }
    EXPECT_EQ(int32_t(next - 1), floodLabelCount);
    std::map<uint32_t, uint32_t> labelOfColour;
    for (int32_t i = 0; i < floodWidth * floodHeight; ++i) {
        const uint32_t colour = bitmap.pixelRow(i / floodWidth)[i % floodWidth];
        if (!floodLabels[i]) {
            EXPECT_EQ(colour, 0xFF000000u);
            continue;
        }
        auto [entry, inserted] = labelOfColour.emplace(colour, floodLabels[i]);
        EXPECT_EQ(entry->second, floodLabels[i]) << "pixel " << i;
    }
}

TEST_F(PixelSearchTest, FloodFillCompletesAreasOfAnyShape)
{
    // A 1-pixel grid needs far more pending segments than a fixed stack holds.
    const int32_t size = 1500;
    PlayerBitmapData& bitmap = make(size, size, false, 0);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            if (x % 2 == 0 || y % 2 == 0)
                bitmap.pixelRow(y)[x] = 0xFFFFFFFFu;
    SRECT changed;
    ASSERT_TRUE(bitmap.floodFill(SRECT{0, size, 0, size}, size / 2, size / 2, 0x123456, changed));
    EXPECT_EQ(changed, (SRECT{0, size, 0, size}));
    int64_t left = 0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            left += bitmap.pixelRow(y)[x] == 0xFFFFFFFFu;
    EXPECT_EQ(left, 0);

    // A one-pixel channel above and below the seed, and a fill with the seed's own colour.
    PlayerBitmapData& channel = make(3, 9, false, 0);
    for (int32_t y = 0; y < 9; ++y)
        channel.pixelRow(y)[1] = 0xFFFFFFFFu;
    SRECT column;
    EXPECT_TRUE(channel.floodFill(SRECT{0, 3, 0, 9}, 1, 4, 0xFF0000, column));
    EXPECT_EQ(column, (SRECT{1, 2, 0, 9}));
    SRECT none;
    EXPECT_FALSE(channel.floodFill(SRECT{0, 3, 0, 9}, 1, 4, 0xFF0000, none));
    EXPECT_FALSE(channel.floodFill(SRECT{0, 3, 0, 9}, 3, 4, 0x00FF00, none));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(PixelSearchTest, ColourBoundsSearchFromTheFourSides)
{
    PlayerBitmapData& bitmap = make(6, 5, false, 0);
    SRECT result;
    ASSERT_TRUE(bitmap.colorBoundsRect(SRECT{0, 6, 0, 5}, 0xFFFFFFFF, 0xFFFFFFFF, true, result));
    EXPECT_EQ(result, (SRECT{0, 0, 0, 0}));
    ASSERT_TRUE(bitmap.colorBoundsRect(SRECT{0, 6, 0, 5}, 0xFFFFFFFF, 0xFF000000, false, result));
    EXPECT_EQ(result, (SRECT{0, 0, 0, 0}));
    bitmap.setPixel32(0, 0, 0xFFFFFFFF);
    ASSERT_TRUE(bitmap.colorBoundsRect(SRECT{0, 6, 0, 5}, 0xFFFFFFFF, 0xFFFFFFFF, true, result));
    EXPECT_EQ(result, (SRECT{0, 1, 0, 1}));
    bitmap.setPixel32(0, 0, 0xFF000000);
    // Corners of the matches: (3, 1), (1, 2), (4, 3); the extreme columns are not the top and bottom ones.
    bitmap.setPixel32(3, 1, 0xFFFFFFFF);
    bitmap.setPixel32(1, 2, 0xFFFFFFFF);
    bitmap.setPixel32(4, 3, 0xFFFFFFFF);
    bitmap.setPixel32(2, 3, 0xFFFFFFFF);
    ASSERT_TRUE(bitmap.colorBoundsRect(SRECT{0, 6, 0, 5}, 0x00FF0000, 0x00FF0000, true, result));
    EXPECT_EQ(result, (SRECT{1, 5, 1, 4}));
    bitmap.surface()->failLocks(true);
    EXPECT_FALSE(bitmap.colorBoundsRect(SRECT{0, 6, 0, 5}, 0, 0, true, result));
}

TEST_F(PixelSearchTest, HitTestsOfPointsRectanglesAndBitmaps)
{
    PlayerBitmapData& opaque = make(10, 10, false, 0);
    PlayerBitmapData& other = make(10, 10, false, 0);
    PlayerBitmapData& clear = make(10, 10, true, 0);
    EXPECT_TRUE(PlayerBitmapData::hitTestPoint(opaque, 0, SPOINT{0, 0}, SPOINT{10, 10}));
    EXPECT_FALSE(PlayerBitmapData::hitTestPoint(opaque, 0, SPOINT{0, 0}, SPOINT{11, 10}));
    EXPECT_FALSE(PlayerBitmapData::hitTestPoint(clear, 0, SPOINT{0, 0}, SPOINT{10, 10}));
    clear.setPixel32(4, 4, 0x80000000);
    EXPECT_FALSE(PlayerBitmapData::hitTestPoint(clear, 0x80, SPOINT{0, 0}, SPOINT{4, 4}));
    clear.setPixel32(4, 4, 0x80000001);
    EXPECT_TRUE(PlayerBitmapData::hitTestPoint(clear, 0x80, SPOINT{0, 0}, SPOINT{4, 4}));

    EXPECT_TRUE(PlayerBitmapData::hitTestBitmap(opaque, 0, SPOINT{0, 0}, other, 0, SPOINT{10, 0}));
    EXPECT_FALSE(PlayerBitmapData::hitTestBitmap(opaque, 0, SPOINT{0, 0}, other, 0, SPOINT{11, 0}));

    EXPECT_TRUE(PlayerBitmapData::hitTestRect(clear, 0, SPOINT{0, 0}, SRECT{8, 9, 8, 9}));
    EXPECT_FALSE(PlayerBitmapData::hitTestRect(clear, 1, SPOINT{0, 0}, SRECT{8, 9, 8, 9}));
    EXPECT_TRUE(PlayerBitmapData::hitTestRect(clear, 0x80, SPOINT{0, 0}, SRECT{0, 5, 0, 5}));
    EXPECT_FALSE(PlayerBitmapData::hitTestRect(clear, 0x80, SPOINT{0, 0}, SRECT{5, 5, 0, 5}));
    EXPECT_TRUE(PlayerBitmapData::hitTestRect(opaque, 0xFF, SPOINT{5, 5}, SRECT{0, 6, 0, 6}));

    // One transparent: the opaque bitmap's rectangle tests the transparent one's pixels.
    EXPECT_TRUE(PlayerBitmapData::hitTestBitmap(opaque, 0, SPOINT{-5, -5}, clear, 0x80, SPOINT{0, 0}));
    EXPECT_FALSE(PlayerBitmapData::hitTestBitmap(clear, 0x80, SPOINT{0, 0}, opaque, 0, SPOINT{5, 5}));
    PlayerBitmapData& second = make(10, 10, true, 0);
    second.setPixel32(2, 2, 0xFF000000);
    EXPECT_TRUE(PlayerBitmapData::hitTestBitmap(clear, 0x80, SPOINT{0, 0}, second, 0xFF, SPOINT{2, 2}));
    EXPECT_FALSE(PlayerBitmapData::hitTestBitmap(clear, 0x80, SPOINT{0, 0}, second, 0xFF, SPOINT{2, 3}));
    EXPECT_TRUE(PlayerBitmapData::hitTestBitmap(clear, 0, SPOINT{0, 0}, second, 0, SPOINT{9, 9}));

    // Positions at the ends of the integer range neither overflow nor hit.
    EXPECT_FALSE(PlayerBitmapData::hitTestBitmap(opaque, 0, SPOINT{INT32_MAX - 2, 0}, clear, 0, SPOINT{0, 0}));
    EXPECT_FALSE(PlayerBitmapData::hitTestRect(clear, 0, SPOINT{INT32_MAX - 2, INT32_MIN}, SRECT{0, 5, 0, 5}));
    SRECT far;
    ASSERT_TRUE(clear.colorBoundsRect(SRECT{INT32_MIN, 10, INT32_MIN, 10}, 0xFF000000, 0x80000000, true, far));
    EXPECT_EQ(far, (SRECT{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}));
}

} // namespace
} // namespace render
