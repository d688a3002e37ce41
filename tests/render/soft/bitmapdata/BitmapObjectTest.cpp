#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"
#include "tests/render/soft/bitmapdata/FakeDrawAccess.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/NetStreamCore.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/RenderTransform.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::SBitmapCore;
using display::SCharacter;
using display::SObject;
using render::BitmapDataRef;
using render::PlayerBitmapData;

// Boxes under and over depth 2, which becomes the Bitmap, and a clip layer at depth 5 over depth 6, which
// becomes it where the Bitmap is to be clipped. 20 twips a pixel, 4 sub-pixels each.
std::vector<uint8_t> bitmapMovie()
{
    return describedMovie("version 10\nstage 200 200\n" + boxShape + R"(place box 1 at 100 100
place box 2 at 0 0
place box 3 at 500 500
place box 5 at 2000 2000 clipdepth 6
place box 6 at 0 0
showframe
)");
}

// Pixels whose every channel changes from one to the next, with alpha 255 or, when transparent, varying.
uint32_t patternPixel(int32_t x, int32_t y, bool transparent)
{
    const uint32_t alpha = transparent ? uint32_t(40 + (x * 7 + y * 13) % 216) : 0xffu;
    return alpha << 24 | uint32_t((x * 37 + y) & 0xff) << 16 | uint32_t((y * 29 + 3 * x) & 0xff) << 8 |
           uint32_t((x * y + 91) & 0xff);
}

// The pixels shown, kept until the stage and the fills that point into them are gone.
struct ShownPixels {
    render::testing::BitmapDataFixture bitmaps;
    std::vector<std::shared_ptr<SBitmapCore>> cores;
};

// A stage over an opaque background, or a transparent one, whose objects can be made Bitmaps.
struct BitmapObjectStage : ShownPixels, LayerStage {
    explicit BitmapObjectStage(bool transparentStage = false) : LayerStage(bitmapMovie(), 0x40a060, transparentStage) {}

    PlayerBitmapData& pattern(int32_t width, int32_t height, bool transparent)
    {
        PlayerBitmapData& bitmap = bitmaps.make(width, height, transparent, 0);
        std::vector<uint32_t> argb;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                argb.push_back(patternPixel(x, y, transparent));
        bitmap.writePixels({0, width, 0, height}, argb.data(), int64_t(argb.size()));
        return bitmap;
    }

    // The object at depth becomes a Bitmap showing bitmap, as a Bitmap's bitmap data is set.
    SObject* show(int32_t depth, SBitmapCore& bitmap, uint8_t snapping = BitmapDataRef::SnapAuto, bool smoothing = false)
    {
        const display::SRECT bounds{0, bitmap.width() * 20, 0, bitmap.height() * 20};
        auto image = std::make_unique<SCharacter>(&movie, 0xfff0, SCharacter::Bitmap);
        image->bitmapCore = std::shared_ptr<SBitmapCore>(&bitmap, [](SBitmapCore*) {});
        image->bounds = image->edgeBounds = bounds;
        auto shape = std::make_unique<SCharacter>(&movie, SCharacter::bitmapShapeId, SCharacter::BitmapShape);
        shape->bitmap = movie.adoptPrivateCharacter(std::move(image));
        shape->bounds = shape->edgeBounds = bounds;
        shape->pixelSnapping = snapping;
        shape->smoothing = smoothing;
        SObject* object = at(depth);
        object->freeOwnRenderCache();
        object->character = movie.adoptPrivateCharacter(std::move(shape));
        object->modified(SObject::Changed);
        return object;
    }

    // Places the object by a matrix of scale a in twips.
    static void place(SObject* object, double a, int32_t tx, int32_t ty)
    {
        display::MATRIX m;
        m.set(tx, ty, a, 0, 0, a);
        object->setMatrix(m);
        object->modified(SObject::Changed);
    }
};

// Where nothing acts on its pixels and they land one to one on whole pixels, a Bitmap is copied straight into
// the target, after what lies under it and under what follows; every picture is the rasterizer's to the bit.
TEST(BitmapObject, ABitmapGoesStraightInOnlyWhereThatGivesTheRasterizersPicture)
{
    struct Case {
        const char* what;
        std::function<void(BitmapObjectStage&)> setUp;
        bool direct;
        bool transparentStage = false;
    };
    using S = BitmapObjectStage;
    const Case cases[] = {
        {"covering the whole stage", [](S& s) { s.show(2, s.pattern(200, 200, false)); }, true},
        {"between the boxes", [](S& s) { S::place(s.show(2, s.pattern(60, 40, false)), 1, 200, 300); }, true},
        {"smoothed", [](S& s) { S::place(s.show(2, s.pattern(60, 40, false), BitmapDataRef::SnapAuto, true), 1, 200, 300); },
         true},
        {"partly off the stage", [](S& s) { S::place(s.show(2, s.pattern(60, 40, false)), 1, 3400, -200); }, true},
        {"of 5:5:5 pixels",
         [](S& s) {
             auto core = std::make_shared<SBitmapCore>();
             ASSERT_TRUE(core->createPixels(SBitmapCore::Rgb555, 30, 20, nullptr, false, true));
             core->lockBits(true);
             for (int32_t y = 0; y < 20; ++y)
                 for (int32_t x = 0; x < 30; ++x) {
                     const uint16_t word = uint16_t((x * 1091 + y * 77) & 0x7fff);
                     std::memcpy(core->pixels() + y * core->rowBytes() + x * 2, &word, 2);
                 }
             core->unlockBits();
             s.cores.push_back(core);
             S::place(s.show(2, *core), 1, 200, 300);
         },
         true},
        // Pixel snapping moves a Bitmap at part of a pixel onto whole pixels, scaled or not when always.
        // 6 sub-pixels across and 8 down: auto snaps to 8, 8.
        {"snapped from part of a pixel", [](S& s) { S::place(s.show(2, s.pattern(60, 40, false)), 1, 30, 40); }, true},
        {"snapped always", [](S& s) { S::place(s.show(2, s.pattern(60, 40, false), BitmapDataRef::SnapAlways), 1, 30, 40); },
         true},
        {"at part of a pixel, never snapped",
         [](S& s) { S::place(s.show(2, s.pattern(60, 40, false), BitmapDataRef::SnapNever), 1, 30, 40); }, false},
        // Scale 1.0001 lies within the tolerance of an unscaled drawing, 1.001 does not.
        {"scaled by 1.0001", [](S& s) { S::place(s.show(2, s.pattern(60, 40, false)), 1.0001, 200, 300); }, true},
        {"scaled by 1.001", [](S& s) { S::place(s.show(2, s.pattern(60, 40, false)), 1.001, 200, 300); }, false},
        {"scaled by 2 and snapped always",
         [](S& s) { S::place(s.show(2, s.pattern(60, 40, false), BitmapDataRef::SnapAlways), 2, 200, 300); }, false},
        {"recoloured",
         [](S& s) {
             SObject* object = s.show(2, s.pattern(60, 40, false));
             S::place(object, 1, 200, 300);
             recolour(object, display::ColorTransform::Red, 128, 60);
         },
         false},
        {"masked by a shape",
         [](S& s) {
             SObject* object = s.show(2, s.pattern(60, 40, false));
             S::place(object, 1, 200, 300);
             object->setMask(s.at(3));
         },
         false},
        {"under a clip layer", [](S& s) { S::place(s.show(6, s.pattern(60, 40, false)), 1, 1900, 1960); }, false},
        {"cached as a bitmap",
         [](S& s) {
             SObject* object = s.show(2, s.pattern(60, 40, false));
             S::place(object, 1, 200, 300);
             s.player.tree.setLegacyCacheAsBitmap(object, true);
         },
         false},
        // With alpha, what lies under it would show: only a target that has nothing there takes the copy.
        {"with alpha", [](S& s) { S::place(s.show(2, s.pattern(60, 40, true)), 1, 200, 300); }, false},
        {"with alpha where unblended copies are allowed",
         [](S& s) {
             S::place(s.show(2, s.pattern(60, 40, true)), 1, 1200, 1300);
             s.rasterizer.copyAllowed = 1;
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapObjectStage direct(c.transparentStage), through(c.transparentStage);
        through.rasterizer.copiesBitmaps = false;
        c.setUp(direct);
        c.setUp(through);
        const std::vector<uint32_t> picture = through.frame();
        EXPECT_EQ(direct.frame(), picture);
        EXPECT_EQ(direct.rasterizer.bitmapsDirect > 0, c.direct);
        EXPECT_EQ(through.rasterizer.bitmapsDirect, 0);
    }
}

// A copy that hides all of the pass drops what it holds unpainted; one that leaves some of it showing
// paints it first.
TEST(BitmapObject, AnOpaqueBitmapOverTheWholePassDropsWhatItHides)
{
    for (const int32_t side : {200, 199}) {
        SCOPED_TRACE(side);
        BitmapObjectStage stage;
        stage.show(2, stage.pattern(side, side, false));
        stage.frame();
        EXPECT_EQ(stage.rasterizer.bitmapsDirect, 1);
        // The pass ends with the box over the Bitmap.
        EXPECT_EQ(stage.rasterizer.paintsWithWork, side == 200 ? 1 : 2);
    }
}

// Drawn into bitmap data at native size on whole pixels, a Bitmap's pixels land exactly where the draw puts
// them, and the bitmap's own pixels stay around them.
TEST(BitmapObject, DrawnIntoBitmapDataABitmapLeavesItsPixelsWhereTheDrawPutsThem)
{
    BitmapObjectStage stage;
    SObject* object = stage.show(2, stage.pattern(30, 20, false));
    PlayerBitmapData& target = stage.bitmaps.make(64, 48, true, 0x80204060);
    const uint32_t around = target.pixelRow(0)[0];
    PlayerBitmapData::ObjectDraw draw;
    draw.matrix.tx = 10 * 20;
    draw.matrix.ty = 5 * 20;
    draw.clip = {0, 64, 0, 48};
    render::testing::FakeDrawAccess access;
    display::SecurityViolation violation;
    ASSERT_EQ(target.drawObject(*object, stage.list(), draw, access, nullptr, violation), PlayerBitmapData::kDrawnOrEmpty);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 5 && y < 25;
            ASSERT_EQ(target.pixelRow(y)[x], inside ? patternPixel(x - 10, y - 5, false) : around) << x << "," << y;
        }
    }
}

// With a GPU renderer the Bitmap goes to it, with alpha or scaled, placed where pixel snapping puts it.
TEST(BitmapObject, AGpuRendererDrawsTheBitmapWherePixelSnappingPutsIt)
{
    struct PlacingGpu : RecordingGpu {
        std::vector<int32_t> placedAt;
        void drawBitmap(SObject& object, const display::RenderTransform& rt) override
        {
            RecordingGpu::drawBitmap(object, rt);
            placedAt.push_back(rt.matrix.tx);
        }
    };
    struct Case {
        uint8_t snapping;
        double scale;
        int32_t placedAt;
    };
    const Case cases[] = {
        {BitmapDataRef::SnapAuto, 0.2, 8}, {BitmapDataRef::SnapNever, 0.2, 6}, {BitmapDataRef::SnapAuto, 0.3, 6},
        {BitmapDataRef::SnapAlways, 0.3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.snapping) << " at scale " << c.scale);
        BitmapObjectStage stage;
        SObject* object = stage.show(2, stage.pattern(20, 10, true), c.snapping);
        PlacingGpu gpu;
        stage.list().gpuRenderer = &gpu;
        display::RenderTransform rt;
        rt.matrix.set(6, 8, c.scale, 0, 0, c.scale);
        EXPECT_EQ(PlayerBitmapData::drawBitmapObject(*object, stage.rasterizer, rt, false), PlayerBitmapData::kBitmapDrawn);
        EXPECT_EQ(gpu.drawn, std::vector<const SObject*>{object});
        EXPECT_EQ(gpu.placedAt, std::vector<int32_t>{c.placedAt});
        stage.list().gpuRenderer = nullptr;
    }
}

} // namespace
} // namespace displaytest
