#include "text/natives/TextLineSurface.h"
#include "tests/text/natives/PassRecorder.h"

#include "display/SCharacter.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "text/device/DeviceBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace text {
namespace {

using testing::PassRecorder;

const display::SRECT kTarget{0, 400, 0, 300};

// Line bounds in device units at a scale of 20 to the pixel: pixels [x0, x1) × [y0, y1) before growing.
display::SRECT bounds(int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    return display::SRECT{x0 * 20, x1 * 20, y0 * 20, y1 * 20};
}

TEST(TextLineSurface, TheAreaIsTheBoundsInPixelsGrownByOneAndKeptOnTheTarget)
{
    struct Case
    {
        display::SRECT lastBounds;
        display::SRECT area;
        const char* what;
    };
    const Case cases[] = {
        {bounds(10, 110, 50, 68), {9, 111, 49, 69}, "whole pixels grow by one"},
        {{205, 2195, 1010, 1350}, {9, 111, 49, 69}, "parts of pixels count whole"},
        {bounds(-30, 20, -10, 5), {0, 21, 0, 6}, "cut at the target's corner"},
        {bounds(500, 600, 10, 20), {}, "beyond the target"},
        {display::SRECT(), {}, "empty bounds"},
    };
    for (const Case& c : cases) {
        const display::SRECT area = cachedSurfaceArea(c.lastBounds, 20, kTarget);
        EXPECT_EQ(area.xmin, c.area.xmin) << c.what;
        EXPECT_EQ(area.xmax, c.area.xmax) << c.what;
        EXPECT_EQ(area.ymin, c.area.ymin) << c.what;
        EXPECT_EQ(area.ymax, c.area.ymax) << c.what;
    }
}

// The surface of a line whose area comes to 100 × 20 pixels.
TEST(TextLineSurface, A100By20SurfaceCounts8000Bytes)
{
    display::BitmapCache cache(1);
    TextLineSurface line(&cache);
    EXPECT_EQ(line.memorySize(), 0u);

    PassRecorder pass;
    ASSERT_TRUE(line.drawCached(bounds(11, 109, 11, 29), 20, kTarget, &pass, nullptr, [](DeviceBitmap&, const display::SRECT&) {}));
    ASSERT_TRUE(line.hasSurface());
    EXPECT_EQ(line.surface()->width(), 100);
    EXPECT_EQ(line.surface()->height(), 20);
    EXPECT_EQ(line.surfaceBytes(), 8000u);
    EXPECT_EQ(line.byteSize(), 8000u);
    // Besides the surface: the bitmap core, the fill and the quadrilateral's two upright edges.
    EXPECT_EQ(line.memorySize(),
              8000u + sizeof(display::SBitmapCore) + sizeof(display::RColor) + 2 * sizeof(display::REdge));
    EXPECT_EQ(cache.count(TextLineSurface::kCacheKind), 1);
    EXPECT_EQ(cache.bytes(TextLineSurface::kCacheKind), 8000u);

    line.releaseSurface();
    EXPECT_EQ(line.surfaceBytes(), 0u);
    EXPECT_EQ(cache.count(TextLineSurface::kCacheKind), 0);
    EXPECT_EQ(cache.bytes(TextLineSurface::kCacheKind), 0u);
}

// Marks the surface's top-left pixel and counts the drawings.
struct Marker
{
    void operator()(DeviceBitmap& surface, const display::SRECT& drawnArea)
    {
        ++drawings;
        area = drawnArea;
        if (mark)
            std::memset(surface.pixels(), 0xff, 4);
    }
    int drawings = 0;
    bool mark = true;
    display::SRECT area;
};

TEST(TextLineSurface, TheSurfaceIsKeptWhileItsSizeHoldsAndMadeAnewWhenItChanges)
{
    display::BitmapCache cache(1);
    TextLineSurface line(&cache);
    PassRecorder pass;
    Marker marker;
    auto draw = [&](const display::SRECT& lastBounds) {
        return line.drawCached(lastBounds, 20, kTarget, &pass, nullptr, std::ref(marker));
    };
    auto topLeft = [&] {
        uint32_t pixel;
        std::memcpy(&pixel, line.surface()->pixelBase(), 4);
        return pixel;
    };

    ASSERT_TRUE(draw(bounds(11, 109, 11, 29)));
    // Held, so that a surface made anew cannot take the first one's address.
    ASSERT_TRUE(line.cacheFill() && line.cacheFill()->bitmap);
    const std::shared_ptr<const display::SBitmapCore> first = line.cacheFill()->bitmap->bitmapCore;
    ASSERT_EQ(first.get(), line.surface());
    EXPECT_TRUE(line.surfaceLocked());
    EXPECT_EQ(topLeft(), 0xffffffffu);
    EXPECT_EQ(marker.area.xmin, 10);
    EXPECT_EQ(marker.area.ymin, 10);

    // Moved but of the same size: the same surface, cleared and drawn again at its new place.
    marker.mark = false;
    ASSERT_TRUE(draw(bounds(41, 139, 61, 79)));
    EXPECT_EQ(line.surface(), first.get());
    EXPECT_EQ(marker.drawings, 2);
    EXPECT_EQ(topLeft(), 0u);
    EXPECT_EQ(line.area().xmin, 40);
    EXPECT_EQ(cache.count(TextLineSurface::kCacheKind), 1);

    // One pixel wider: a new surface of the new size.
    marker.mark = true;
    ASSERT_TRUE(draw(bounds(41, 140, 61, 79)));
    EXPECT_NE(line.surface(), first.get());
    EXPECT_EQ(line.surface()->width(), 101);
    EXPECT_EQ(cache.bytes(TextLineSurface::kCacheKind), 101u * 20 * 4);

    // Off the target nothing is drawn and the surface stays for the next render.
    const display::SBitmapCore* kept = line.surface();
    EXPECT_FALSE(draw(bounds(500, 600, 10, 20)));
    EXPECT_EQ(marker.drawings, 3);
    EXPECT_EQ(line.surface(), kept);
    EXPECT_EQ(pass.added.size(), 3u);
}

TEST(TextLineSurface, ThePlayersCachePurgesTheSurfaceAndTheNextRenderMakesANewOne)
{
    display::BitmapCache cache(1);
    TextLineSurface line(&cache);
    PassRecorder pass;
    Marker marker;
    ASSERT_TRUE(line.drawCached(bounds(11, 109, 11, 29), 20, kTarget, &pass, nullptr, std::ref(marker)));
    EXPECT_EQ(cache.purgeBytes(1), 8000u);
    EXPECT_FALSE(line.hasSurface());
    EXPECT_FALSE(line.surfaceLocked());
    EXPECT_EQ(line.memorySize(), 0u);

    ASSERT_TRUE(line.drawCached(bounds(11, 109, 11, 29), 20, kTarget, &pass, nullptr, std::ref(marker)));
    EXPECT_TRUE(line.hasSurface());
    EXPECT_EQ(marker.drawings, 2);
    EXPECT_EQ(cache.count(TextLineSurface::kCacheKind), 1);
}

// The surface goes in as a bitmap fill over its area: surface pixel (0, 0) at the area's corner.
TEST(TextLineSurface, TheSurfaceIsCompositedAsABitmapFillOverItsArea)
{
    display::BitmapCache cache(1);
    TextLineSurface line(&cache);
    PassRecorder pass;
    ASSERT_TRUE(line.drawCached(bounds(11, 109, 11, 29), 20, kTarget, &pass, nullptr, Marker()));
    ASSERT_EQ(pass.added.size(), 1u);
    const display::RColor* fill = pass.added[0].fill;
    ASSERT_EQ(fill, line.cacheFill());
    EXPECT_EQ(fill->kind, display::RColor::kindBitmap);
    ASSERT_TRUE(fill->bitmap);
    EXPECT_EQ(fill->bitmap->bitmapCore.get(), line.surface());
    EXPECT_TRUE(fill->transparent());
    EXPECT_EQ(fill->inverseMatrix.tx, -(10 << 16));
    EXPECT_EQ(fill->inverseMatrix.ty, -(10 << 16));
    EXPECT_EQ(pass.built, 1);
    // The two upright sides of the area, in device units.
    std::vector<int32_t> xs;
    for (const display::REdge* edge = pass.added[0].edges; edge; edge = edge->next) {
        EXPECT_EQ(edge->fill1 == fill || edge->fill2 == fill, true);
        xs.push_back(edge->x0);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{110 * 20, 10 * 20}));
}

} // namespace
} // namespace text
