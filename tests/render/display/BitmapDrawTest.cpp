#include "DrawnStage.h"

#include "display/bitmap/BitmapCharacter.h"
#include "display/render/BitmapDraw.h"
#include "display/render/REdge.h"
#include "display/render/RenderTransform.h"
#include "tests/display/bitmap/BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace displaytest {
namespace {

// A player that gives bitmap characters their pixel holders as they are defined.
class BitmapPlayer : public RecordingPlayer {
public:
    void createBitmapCore(SCharacter* bitmap) override { display::attachBitmapCore(*bitmap, services); }
    display::testing::TestBitmapServices services;
};

// A 20 x 12 PNG bitmap placed once, on a 200 x 200 stage of 4 sub-pixels per pixel.
struct BitmapStage : DrawnStage<BitmapPlayer> {
    BitmapStage()
        : DrawnStage("bitmap picture png " + std::string(BITMAP_FIXTURE_DIR) + "/alpha.png\nplace picture 1 at 0 0 image\n", false)
    {
    }
    SObject* picture() { return movie.displayObject()->firstChild; }

    // The x positions of the object's vertical edges after drawing it through a device matrix.
    std::vector<int32_t> drawAt(double scale, int32_t tx, uint8_t snapping)
    {
        SObject* object = picture();
        object->character->pixelSnapping = snapping;
        display::REdge::deleteList(object->edges);
        display::RColor::deleteList(object->colors);
        object->edges = nullptr;
        object->colors = nullptr;
        display::RenderTransform rt;
        rt.matrix.set(tx, 0, scale, 0, 0, scale);
        object->buildAndDraw(rt, 0, 0);
        std::vector<int32_t> xs;
        for (const display::REdge* e = object->edges; e; e = e->next)
            xs.push_back(e->x0);
        std::sort(xs.begin(), xs.end());
        return xs;
    }
};

TEST(BitmapDraw, PixelSnappingRoundsTheTranslationToWholePixels)
{
    BitmapStage stage;
    ASSERT_EQ(stage.list().pixelScale(), 4);
    SObject* object = stage.picture();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->character->kind, SCharacter::BitmapShape);
    // One twip is 0.2 device units: a 20-pixel bitmap spans 80.
    struct Case {
        double scale;
        uint8_t snapping;
        int32_t left;
    };
    const Case cases[] = {
        {0.2, 1, 12}, {0.2, 2, 12}, {0.2, 0, 10},
        // Scaled: mode 2 leaves it, mode 1 snaps anyway.
        {0.3, 2, 10}, {0.3, 1, 12},
        // Within the tolerance of s / 20 counts as unscaled.
        {0.2 + 0.0001, 2, 12}, {0.2 + 0.0002, 2, 10},
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> xs = stage.drawAt(c.scale, 10, c.snapping);
        ASSERT_EQ(xs.size(), 2u) << c.scale << " mode " << int(c.snapping);
        EXPECT_EQ(xs[0], c.left) << c.scale << " mode " << int(c.snapping);
    }
    ASSERT_NE(object->colors, nullptr);
    EXPECT_EQ(object->colors->kind, display::RColor::kindBitmap);
    EXPECT_TRUE(object->colors->transparent());
    EXPECT_EQ(object->colors->bitmap, object->character->bitmap);
    EXPECT_FALSE(stage.rasterizer.built.empty());
}

TEST(BitmapDraw, AnUnscaledBitmapPaintsItsOwnPixels)
{
    BitmapStage stage;
    stage.list().calc();
    stage.list().render();
    std::ifstream file(std::string(BITMAP_FIXTURE_DIR) + "/alpha.rgba", std::ios::binary);
    const std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgba.size(), size_t(20 * 12 * 4));
    int opaque = 0;
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            const uint8_t* p = &rgba[size_t(y * 20 + x) * 4];
            if (p[3] != 255)
                continue;
            ++opaque;
            const uint32_t expected = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            EXPECT_EQ(stage.rasterizer.surface.pixel(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_GT(opaque, 0);
}

TEST(BitmapDraw, SamplingMatrixMapsDevicePixelsToBitmapPixels)
{
    // Twenty twips a pixel at 4 sub-pixels: one device pixel is one bitmap pixel, shifted by 3 pixels.
    display::MATRIX R = display::MATRIX::scaleFixed(0x3333, 0x3333);
    R.tx = 12;
    const display::MATRIX B = display::MATRIX::scaleFixed(0x140000, 0x140000);
    for (bool version8 : {true, false}) {
        const display::MATRIX m = display::bitmapSamplingMatrix(R, B, 4, version8);
        EXPECT_NEAR(m.a, 0x10000, 8) << version8;
        EXPECT_EQ(m.b, 0);
        EXPECT_NEAR(m.tx, -3 * 0x10000, 16) << version8;
    }
    // Singular: the identity.
    EXPECT_EQ(display::bitmapSamplingMatrix(display::MATRIX::scaleFixed(0, 0x3333), B, 4, true), display::MATRIX());
    display::MATRIX rotated = display::MATRIX::rotationFixed(90 << 16);
    const display::MATRIX inverse = display::bitmapSamplingMatrix(rotated, B, 1, true);
    EXPECT_NEAR(inverse.c, 0x10000 / 20, 2);
}

TEST(BitmapDraw, SnapRectEdgesKeepsNarrowRectanglesFractional)
{
    auto twoEdges = [](int32_t left, int32_t right, int32_t top, int32_t bottom) {
        auto* a = new display::REdge;
        auto* b = new display::REdge;
        *a = {};
        *b = {};
        a->isLine = b->isLine = 1;
        a->x0 = a->x1 = a->cx = left;
        b->x0 = b->x1 = b->cx = right;
        a->y0 = b->y0 = top;
        a->y1 = b->y1 = bottom;
        a->next = b;
        return a;
    };
    display::REdge* wide = twoEdges(5, 50, 3, 41);
    display::snapRectEdges(wide, 4);
    EXPECT_EQ(wide->x0, 8);
    EXPECT_EQ(wide->next->x0, 48);
    EXPECT_EQ(wide->y0, 4);
    EXPECT_EQ(wide->y1, 40);
    display::REdge::deleteList(wide);
    display::REdge* narrow = twoEdges(5, 18, 3, 14);
    display::snapRectEdges(narrow, 4);
    EXPECT_EQ(narrow->x0, 5);
    EXPECT_EQ(narrow->next->x0, 18);
    EXPECT_EQ(narrow->y0, 3);
    display::REdge::deleteList(narrow);
}

} // namespace
} // namespace displaytest
