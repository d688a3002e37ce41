#include "render/soft/filters/PlayerDisplacementMapFilter.h"

#include "render/soft/raster/BitmapSurface.h"
#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"

#include <gtest/gtest.h>

namespace render {
namespace {

using display::SRECT;

struct DisplacementMapFilterTest : ::testing::Test, testing::BitmapDataFixture {
    // A source of distinct opaque pixels, x in red and y in green.
    DisplacementMapFilterTest() : source(2, 300, 4), destination(2, 300, 4)
    {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 300; ++x)
                source.setPixel(x, y, 0xFF000000 | uint32_t(x & 0xFF) << 16 | uint32_t(y) << 8 | uint32_t(x >> 8));
    }
    bool run(PlayerDisplacementMapFilter& filter)
    {
        destination.fill(0x12345678);
        return filter.apply(&source, whole, &destination, whole, whole, {}, nullptr);
    }
    const SRECT whole{0, 300, 0, 4};
    BitmapSurface source;
    BitmapSurface destination;
};

TEST_F(DisplacementMapFilterTest, ChannelDistanceFrom128MovesWholePixels)
{
    PlayerBitmapData& map = make(300, 4, true, 0xFF808080);
    PlayerDisplacementMapFilter filter;
    filter.setMapBitmap(&map);
    filter.componentX = 1;
    filter.scaleX = 256;
    filter.mode = PlayerDisplacementMapFilter::Clamp;
    ASSERT_TRUE(run(filter));
    for (int32_t x : {0, 150, 299})
        EXPECT_EQ(destination.pixel(x, 2), source.pixel(x, 2)) << x;

    map.setPixel32(10, 1, 0xFFFF8080);
    map.setPixel32(200, 1, 0xFF008080);
    // A component that is not a single channel gives no offset.
    map.setPixel32(20, 1, 0xFFFF8080);
    filter.scanMaxDisplacement();
    EXPECT_EQ(filter.maxX(), 128);
    ASSERT_TRUE(run(filter));
    EXPECT_EQ(destination.pixel(10, 1), source.pixel(137, 1));
    EXPECT_EQ(destination.pixel(200, 1), source.pixel(72, 1));
    filter.componentX = 3;
    ASSERT_TRUE(run(filter));
    EXPECT_EQ(destination.pixel(10, 1), source.pixel(10, 1));
}

TEST_F(DisplacementMapFilterTest, ModesDecideWhatLiesOutsideTheSource)
{
    PlayerBitmapData& map = make(300, 4, true, 0xFF808080);
    map.setPixel32(250, 0, 0xFFFF8080);
    PlayerDisplacementMapFilter filter;
    filter.setMapBitmap(&map);
    filter.componentX = 1;
    filter.scaleX = 256;

    // 250 + 127 leaves the 300 pixels of the source.
    ASSERT_TRUE(run(filter));
    EXPECT_EQ(destination.pixel(250, 0), source.pixel(77, 0));
    filter.mode = PlayerDisplacementMapFilter::Clamp;
    ASSERT_TRUE(run(filter));
    EXPECT_EQ(destination.pixel(250, 0), source.pixel(299, 0));
    filter.mode = PlayerDisplacementMapFilter::Ignore;
    ASSERT_TRUE(run(filter));
    EXPECT_EQ(destination.pixel(250, 0), source.pixel(250, 0));
    filter.mode = PlayerDisplacementMapFilter::Color;
    filter.color = 0x800000FF;
    SRECT grown;
    filter.growBounds(whole, whole, grown, 1, {});
    EXPECT_EQ(grown, (SRECT{-127, 427, 0, 4}));
    // The target moves right by the margin and the source by the growth on the left: a destination rectangle
    // twice the margin further left keeps pixels where they were.
    ASSERT_TRUE(filter.apply(&source, whole, &destination, SRECT{-254, 300, 0, 4}, whole, {}, nullptr));
    EXPECT_EQ(destination.pixel(250, 0), 0x80000080u);
    EXPECT_EQ(destination.pixel(251, 0), source.pixel(251, 0));

    EXPECT_EQ(PlayerDisplacementMapFilter::parseDisplacementMode("ignore"), PlayerDisplacementMapFilter::Ignore);
    EXPECT_EQ(PlayerDisplacementMapFilter::parseDisplacementMode("other"), PlayerDisplacementMapFilter::Wrap);
    EXPECT_STREQ(PlayerDisplacementMapFilter::displacementModeName(7), "unknown");
}

TEST_F(DisplacementMapFilterTest, UncoveredAreasShowTheSourceAndClonesShareTheMap)
{
    PlayerBitmapData& map = make(10, 2, true, 0xFF000000);
    PlayerDisplacementMapFilter filter;
    filter.setMapBitmap(&map);
    filter.componentY = 2;
    filter.scaleY = 512;
    filter.mapPointX = 20;
    filter.mapPointY = 1;
    ASSERT_TRUE(run(filter));
    EXPECT_EQ(destination.pixel(5, 1), source.pixel(5, 1));
    EXPECT_EQ(destination.pixel(25, 0), source.pixel(25, 0));
    // Green 0 at scaleY 512 moves up by 256 rows: wrapped in 4 rows, the same row.
    EXPECT_EQ(destination.pixel(25, 2), source.pixel(25, 2));

    const int32_t users = map.refCount();
    std::unique_ptr<PlayerFilter> copy = filter.clone();
    EXPECT_EQ(map.refCount(), users + 1);
    EXPECT_TRUE(copy->equals(filter));
    copy.reset();
    EXPECT_EQ(map.refCount(), users);

    // A failing filter leaves the destination as it was.
    destination.fill(0x01020304);
    BitmapSurface opaque16(0, 300, 4);
    EXPECT_FALSE(filter.apply(&source, whole, &opaque16, whole, whole, {}, nullptr));
    EXPECT_FALSE(filter.apply(nullptr, whole, &destination, whole, whole, {}, nullptr));
    EXPECT_EQ(destination.pixel(0, 0), 0x01020304u);

    // A map that does not lock fails after the parts it leaves uncovered were laid out: none reach the destination.
    map.surface()->failLocks(true);
    EXPECT_FALSE(run(filter));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 300; ++x)
            ASSERT_EQ(destination.pixel(x, y), 0x12345678u) << x << " " << y;
}

} // namespace
} // namespace render
