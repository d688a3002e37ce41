#include "RenderFixtures.h"

#include "display/render/REdge.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace displaytest {
namespace {

TEST(RenderFixture, PlacesTheDescribedObjects)
{
    RenderStage s;
    ASSERT_NE(s.root(), nullptr);
    for (int32_t depth = 1; depth <= 9; ++depth)
        ASSERT_NE(s.at(depth), nullptr) << depth;
    EXPECT_EQ(s.at(2)->clipDepth(), 5);
}

TEST(RenderWalk, ClipLayerClipsItsBracketOnly)
{
    RenderStage s;
    s.list().render();
    ASSERT_FALSE(s.rasterizer.passes.empty());
    const auto* clipLayer = s.addedFor(s.at(2));
    ASSERT_NE(clipLayer, nullptr);
    ASSERT_NE(clipLayer->colours, nullptr);
    EXPECT_EQ(clipLayer->colours->kind, RColor::kindClip);
    EXPECT_EQ(clipLayer->clip, nullptr);
    for (int32_t depth : {3, 4, 5}) {
        const auto* added = s.addedFor(s.at(depth));
        ASSERT_NE(added, nullptr) << depth;
        EXPECT_EQ(added->clip, clipLayer->colours) << depth;
    }
    for (int32_t depth : {1, 6, 7}) {
        const auto* added = s.addedFor(s.at(depth));
        ASSERT_NE(added, nullptr) << depth;
        EXPECT_EQ(added->clip, nullptr) << depth;
    }
}

TEST(RenderWalk, PaintsShapesAndClipsThroughTheRasterizer)
{
    RenderStage s;
    s.list().render();
    const render::BitmapSurface& pixels = s.rasterizer.surface;
    // One pixel is 20 twips: the box at depth 1 covers pixels 0..20 of both axes.
    EXPECT_EQ(pixels.pixel(10, 10), 0xffff0000u);
    EXPECT_EQ(pixels.pixel(30, 10), 0u);
    // Boxes 3 to 5 reach down to row 35, but the clip layer's box ends at row 20.
    EXPECT_EQ(pixels.pixel(60, 12), 0xffff0000u);
    EXPECT_EQ(pixels.pixel(60, 22), 0u);
    EXPECT_EQ(pixels.pixel(60, 60), 0xffff0000u) << "depth 6 lies above the clip's bracket";
}

TEST(RenderWalk, BlendModesPushOneLayerUntilTheStackIsFull)
{
    for (const int used : {0, 23, 24}) {
        ObservedRasterizer rasterizer;
        RenderStage s;
        SObject* sprite = s.at(8);
        ASSERT_NE(sprite->firstChild, nullptr);
        RenderPass pass(&s.list(), &rasterizer, nullptr, s.list().renderRoot()->stageRect);
        RenderTransform rt;
        rt.matrix = s.list().stageMatrix();
        for (int i = 0; i < used; ++i)
            rt.stack.push(1, nullptr);
        sprite->updateChild(pass, rt, nullptr, 0);
        ASSERT_EQ(rasterizer.added.size(), 1u) << used;
        EXPECT_EQ(rasterizer.added[0].edges, sprite->firstChild->edges);
        // The blended sprite and, inside its layer, the child each take an entry while there is room.
        EXPECT_EQ(rasterizer.added[0].stackCount, std::min(used + 2, 24)) << used;
    }
}

TEST(RenderWalk, TransparentShapeIsMarkedNotDrawnAndItsChildrenVisited)
{
    RenderStage s;
    SObject* shape = s.at(1);
    PlacementRecord record;
    record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix;
    record.character = shape->character;
    record.depth = 1;
    SObject* child = s.player.tree.placeObject(shape, record);
    ASSERT_NE(child, nullptr);
    ColorTransform clear;
    clear.flags = ColorTransform::HasMultipliers;
    clear.multiplier[ColorTransform::Alpha] = 0;
    shape->setColorTransform(clear);
    s.list().calc();
    s.list().render();
    for (SObject* o : {shape, child}) {
        EXPECT_TRUE(o->flags & SObject::Drawn);
        EXPECT_TRUE(o->aux().auxFlags & SObjectAuxiliaryData::AuxDrawn);
        EXPECT_EQ(s.addedFor(o), nullptr);
    }
    EXPECT_NE(s.addedFor(s.at(6)), nullptr);
}

TEST(RenderWalk, CollapsedMatrixDrawsNothingFromVersionEight)
{
    for (const int version : {7, 8}) {
        RenderStage s(version);
        s.list().render();
        EXPECT_EQ(s.at(9)->edges != nullptr, version < 8) << version;
        EXPECT_NE(s.at(1)->edges, nullptr) << version;
    }
}

TEST(RenderWalk, GpuShapesWithoutAlphaDrawOnlyIntoMasks)
{
    RenderStage s;
    RecordingGpu gpu;
    s.list().gpuRenderer = &gpu;
    RenderTransform rt;
    rt.colorTransform.flags = ColorTransform::HasMultipliers;
    rt.colorTransform.multiplier[ColorTransform::Alpha] = 0;
    s.at(1)->buildAndDraw(rt, 0, 0);
    EXPECT_TRUE(gpu.drawn.empty());
    gpu.definingMask = true;
    s.at(1)->buildAndDraw(rt, 0, 0);
    EXPECT_EQ(gpu.drawn.size(), 1u);

    gpu.definingMask = false;
    s.list().graphicsCapture = true;
    s.at(6)->buildAndDraw(RenderTransform(), 0, 0);
    EXPECT_EQ(gpu.drawn.size(), 1u) << "capture mode builds edges even with a GPU renderer";
    EXPECT_NE(s.at(6)->edges, nullptr);
}

TEST(RenderWalk, EdgesOnlyCacheIsRebuiltWithPaintForARealDraw)
{
    RenderStage s;
    SObject* box = s.at(1);
    box->freeOwnRenderCache();
    RenderTransform rt;
    rt.matrix = s.list().stageMatrix();
    s.rasterizer.built.clear();
    box->buildAndDraw(rt, 1, 0);
    ASSERT_NE(box->edges, nullptr);
    EXPECT_TRUE(box->flags & SObject::EdgesOnlyCache);
    EXPECT_TRUE(s.rasterizer.built.empty()) << "geometry only: no paint data";
    const REdge* hitTestEdges = box->edges;
    box->buildAndDraw(rt, 1, 0);
    EXPECT_EQ(box->edges, hitTestEdges) << "another geometry-only request keeps the cache";
    box->buildAndDraw(rt, 0, 0);
    EXPECT_FALSE(box->flags & SObject::EdgesOnlyCache);
    ASSERT_NE(box->colors, nullptr);
    EXPECT_TRUE(box->colors->isPrepared());
    EXPECT_EQ(s.rasterizer.built.size(), 1u);
}

// The mask tree recolours the cached edges of the mask's children with the mask's clip colour; a
// hit test that reused those edges counted its winding on a colour the child does not own.
TEST(RenderWalk, ASpriteMaskStillPassesHitsAfterItIsDrawn)
{
    for (const bool gpuMode : {false, true}) {
        RenderStage s;
        RecordingGpu gpu;
        if (gpuMode)
            s.list().gpuRenderer = &gpu;
        SObject* masked = s.at(6);
        SObject* mask = s.at(8);
        ASSERT_NE(mask->firstChild, nullptr) << "the mask is a sprite holding a box";
        // The masked box covers pixels 50..70 of both axes, the mask's box 60..80.
        mask->setMatrix(MATRIX::translation(1200, 1200, false));
        ASSERT_EQ(masked->setMask(mask), 1);
        s.list().calc();
        const SPOINT inside {65, 65}, outside {55, 55};
        EXPECT_EQ(s.list().objectUnderPoint(inside), masked) << gpuMode;
        s.list().render();
        ASSERT_TRUE(mask->flags & SObject::Drawn) << gpuMode;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(s.list().objectUnderPoint(inside), masked) << gpuMode << " after drawing, round " << round;
            EXPECT_EQ(s.list().objectUnderPoint(outside), nullptr) << gpuMode << " outside the mask";
        }
        s.list().invalidateRect(s.list().renderRoot()->stageRect);
        s.list().render();
        EXPECT_EQ(s.list().objectUnderPoint(inside), masked) << gpuMode << " after a second drawing";
    }
}

TEST(RenderWalk, EdgesRecolouredForAMaskAreNotDrawnAsTheObject)
{
    RenderStage s;
    SObject* mask = s.at(8);
    SObject* box = mask->firstChild;
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(s.at(6)->setMask(mask), 1);
    s.list().render();
    ASSERT_TRUE(box->flags & SObject::MaskTreeCache);
    // A plain draw of the box, as a bitmap draw of the mask sprite makes.
    RenderTransform rt;
    ASSERT_TRUE(box->deviceMatrix(rt.matrix));
    box->buildAndDraw(rt, 0, 0);
    ASSERT_NE(box->edges, nullptr);
    for (const REdge* e = box->edges; e; e = e->next) {
        bool owned = false;
        for (const RColor* c = box->colors; c; c = c->next)
            owned = owned || c == e->fill1;
        EXPECT_TRUE(owned) << "an edge winds on a colour the box does not own";
        EXPECT_NE(e->fill1->kind, RColor::kindClip);
    }
    EXPECT_FALSE(box->flags & SObject::MaskTreeCache);
}

TEST(RenderWalk, MorphDrawsAtItsRatio)
{
    RenderStage s;
    s.list().render();
    const SObject* morph = s.at(7);
    ASSERT_NE(morph->edges, nullptr);
    ASSERT_NE(morph->colors, nullptr);
    EXPECT_EQ(morph->colors->colour.r, 255) << "ratio 0 is the start colour";
}

TEST(RenderPasses, SoftwarePassPerRectangleOneGpuPass)
{
    for (const bool gpuMode : {false, true}) {
        RenderStage s;
        RecordingGpu gpu;
        if (gpuMode)
            s.list().gpuRenderer = &gpu;
        RenderRoot& rr = *s.list().renderRoot();
        rr.clearDirty();
        const int32_t p = s.list().pixelScale();
        for (int i = 0; i < 3; ++i)
            s.list().invalidateRect({i * 60 * p, (i * 60 + 20) * p, 0, 20 * p});
        ASSERT_EQ(rr.dirtyCount, 3);
        s.list().render();
        EXPECT_EQ(gpuMode ? gpu.passes : int(s.rasterizer.passes.size()), gpuMode ? 1 : 3);
        EXPECT_EQ(rr.dirtyCount, 0);
        EXPECT_EQ(s.list().presentCount, 3);
        EXPECT_EQ(s.context.frames, 1);
    }
}

TEST(RenderPasses, RefusedFrameKeepsTheWholeStageDirty)
{
    RenderStage s;
    s.context.refuse = true;
    s.list().render();
    RenderRoot& rr = *s.list().renderRoot();
    EXPECT_TRUE(s.rasterizer.passes.empty());
    ASSERT_EQ(rr.dirtyCount, 1);
    EXPECT_EQ(rr.dirtyRects[0], rr.stageRect);
}

// An outline drawn over a pass: what shows it, what takes it away, its strips in pixels and
// points on and beside them.
struct OutlineCase {
    const char* what;
    uint32_t colour;
    void (*show)(RenderStage&);
    void (*withdraw)(RenderStage&);
    std::vector<SRECT> strips;
    std::vector<std::pair<int32_t, int32_t>> on, off;
};

TEST(RenderPasses, FocusAndRedrawRegionOutlinesFillStripsInsideTheirRectangles)
{
    const OutlineCase cases[] = {
        {"focus rectangle, three pixels wide in yellow", 0xffffff00,
         [](RenderStage& s) {
             // An empty part of the stage, 20 x 10 pixels.
             const int32_t p = s.list().pixelScale();
             s.list().focusRect = {100 * p, 120 * p, 150 * p, 160 * p};
             s.list().focusRectOwner = s.at(1);
             s.list().render();
         },
         // The owner leaves the tree; its own area lies elsewhere.
         [](RenderStage& s) {
             SObject* owner = s.at(1);
             ASSERT_EQ(s.player.tree.removeObject(owner, false), DisplayTree::NoError);
             s.player.tree.destroyTree(owner);
             EXPECT_TRUE(s.list().focusRect.isEmpty());
         },
         {{100, 120, 150, 153}, {100, 120, 157, 160}, {100, 103, 153, 157}, {117, 120, 153, 157}},
         {{100, 150}, {119, 159}, {102, 155}, {117, 155}, {110, 152}, {110, 157}},
         {{103, 155}, {116, 155}, {110, 153}, {110, 156}, {99, 155}, {120, 155}, {110, 160}}},
        {"redraw region, one pixel wide in the chosen colour", 0xff00ff00,
         [](RenderStage& s) {
             s.list().render();
             s.player.tree.showRedrawRegions(true, 0xff00ff00);
             // Grown by two pixels on every side: the painted area is (38, 98) to (82, 142).
             const int32_t p = s.list().pixelScale();
             s.list().invalidateRect({40 * p, 80 * p, 100 * p, 140 * p});
             s.list().render();
         },
         // Switched off, the whole stage is drawn again.
         [](RenderStage& s) {
             s.player.tree.showRedrawRegions(false, 0xff00ff00);
             EXPECT_EQ(s.list().renderRoot()->dirtyCount, 1);
         },
         {{38, 82, 98, 99}, {38, 82, 141, 142}, {38, 39, 99, 141}, {81, 82, 99, 141}},
         {{38, 98}, {81, 141}, {38, 120}, {60, 141}},
         {{39, 99}, {37, 98}, {82, 120}}},
    };
    for (const OutlineCase& c : cases) {
        for (const bool gpuMode : {false, true}) {
            RenderStage s;
            RecordingGpu gpu;
            if (gpuMode)
                s.list().gpuRenderer = &gpu;
            c.show(s);
            if (gpuMode) {
                std::vector<std::pair<SRECT, uint32_t>> expected;
                for (const SRECT& strip : c.strips)
                    expected.push_back({strip, c.colour});
                EXPECT_EQ(gpu.filled, expected) << c.what;
                continue;
            }
            const render::BitmapSurface& pixels = s.rasterizer.surface;
            for (auto [x, y] : c.on)
                EXPECT_EQ(pixels.pixel(x, y), c.colour) << c.what << " at " << x << "," << y;
            for (auto [x, y] : c.off)
                EXPECT_EQ(pixels.pixel(x, y), 0u) << c.what << " at " << x << "," << y;
            c.withdraw(s);
            s.rasterizer.passes.clear();
            s.rasterizer.surface.fill(0);
            s.list().render();
            const auto [x, y] = c.on[0];
            const int32_t p = s.list().pixelScale();
            EXPECT_TRUE(std::any_of(s.rasterizer.passes.begin(), s.rasterizer.passes.end(),
                                    [&](const SRECT& r) { return r.xmin <= x * p && x * p < r.xmax && r.ymin <= y * p && y * p < r.ymax; }))
                << c.what << ": its area is drawn again";
            EXPECT_EQ(pixels.pixel(x, y), 0u) << c.what << " withdrawn";
        }
    }
}

} // namespace
} // namespace displaytest
