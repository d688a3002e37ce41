#include "tests/display/render/LayerTestSupport.h"
#include "tests/display/render/RenderMovie.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/LayerFilters.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/render/RColor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::MATRIX;
using display::RenderRoot;
using display::SObject;
using display::SRECT;

SRECT movedBy(const SRECT& r, int32_t dx, int32_t dy)
{
    return {r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

// Filters that spread a fixed number of pixels on every side.
struct Spread : display::LayerFilters {
    int32_t pixels;
    explicit Spread(int32_t p) : pixels(p) {}
    SRECT filteredBounds(const SRECT& r, double) const override { return {r.xmin - pixels, r.xmax + pixels, r.ymin - pixels, r.ymax + pixels}; }
    int32_t count() const override { return 1; }
};

TEST(LayerBounds, TheLayerIsRecordedOnTheRasterGridRelativeToItsOrigin)
{
    const MATRIX turned = MATRIX::rotationFloat(45);
    struct Case {
        const char* what;
        uint32_t flags;
        MATRIX w;
        SRECT bounds;
        SRECT deviceBounds;
        SRECT opaqueRect;
    };
    // Raster scale 4, content outside any timeline (version 30).
    const std::vector<Case> cases = {
        {"plain: moved by the translation and snapped", RenderRoot::CacheAsBitmap, MATRIX::translation(100, 40, false),
         {105, 109, 41, 46}, {4, 12, 0, 8}, SRECT()},
        {"nothing drawn", RenderRoot::CacheAsBitmap, MATRIX::translation(100, 40, false), SRECT(), {0, 0, 0, 0}, SRECT()},
        {"a scroll rectangle is what the layer covers", RenderRoot::ScrollRect, MATRIX::translation(8, 8, false),
         {-50, 50, -50, 50}, {0, 40, 0, 20}, {0, 40, 0, 20}},
        {"an unturned background covers its subtree", RenderRoot::OpaqueBackground, MATRIX::translation(0, 0, false),
         {0, 40, 0, 40}, {0, 40, 0, 40}, SRECT()},
    };
    for (const Case& c : cases) {
        RenderRoot root(nullptr);
        root.raster.pixelScale = 4;
        root.options.flags = c.flags;
        root.options.scrollWidth = 40;
        root.options.scrollHeight = 20;
        SRECT bounds = c.bounds;
        root.updateLayerBounds(c.w, bounds, false);
        EXPECT_EQ(root.deviceBounds, c.deviceBounds) << c.what;
        EXPECT_EQ(root.opaqueRect, c.opaqueRect) << c.what;
        EXPECT_EQ(root.filterBounds, root.deviceBounds) << c.what;
        EXPECT_EQ(root.surfaceMatrix.tx, -root.deviceBounds.xmin) << c.what;
        EXPECT_EQ(root.surfaceMatrix.a, c.w.a) << c.what;
    }

    // An opaque background under 45 degrees: its rectangle stays in the object's own coordinates and the
    // layer covers the rotated rectangle's bounding box.
    RenderRoot root(nullptr);
    root.raster.pixelScale = 4;
    root.options.flags = RenderRoot::OpaqueBackground;
    SRECT bounds {0, 400, 0, 400};
    root.updateLayerBounds(turned, bounds, false);
    EXPECT_EQ(root.opaqueRect, (SRECT {0, 400, 0, 400}));
    const SRECT box = turned.transformRect({0, 400, 0, 400});
    EXPECT_EQ(bounds, box);
    EXPECT_EQ(root.deviceBounds, RenderRoot::snapLayerBounds(box, 4, SObject::versionOutsideTimeline));
    EXPECT_NEAR(root.deviceBounds.xmax - root.deviceBounds.xmin, 566, 8) << "the diagonal of 400";

    // Filters grow the layer by their spread in pixels; projected layers grow by two pixels unsnapped.
    root.options.flags = RenderRoot::Filters;
    root.filters = std::make_unique<Spread>(3);
    bounds = {4, 20, 8, 16};
    root.updateLayerBounds(MATRIX(), bounds, false);
    EXPECT_EQ(root.filterBounds, (SRECT {4 - 12, 20 + 12, 8 - 12, 16 + 12}));
    bounds = {5, 9, 1, 6};
    root.updateLayerBounds(MATRIX(), bounds, true);
    EXPECT_EQ(root.deviceBounds, (SRECT {-3, 17, -7, 14}));
}

// A cached sprite of two shapes on a 200-pixel stage (one device unit is 5 twips), and a plain box.
struct CachedSpriteStage : MovieStage {
    CachedSpriteStage()
        : MovieStage(describedMovie("version 10\nstage 200 200\n" + cardSprite + boxShape +
                                    "place card 1 at 200 200\nplace box 2 at 3000 3000\nshowframe\n"),
                     nullptr)
    {
        card()->set3DLayer(std::make_unique<RenderRoot>(&list()));
        root().options.flags = RenderRoot::CacheAsBitmap;
        card()->modified(SObject::Changed);
        list().calc();
        rendered();
    }
    SObject* card() { return at(1); }
    RenderRoot& root() { return *card()->layer(); }
    // As a render of the layer leaves it.
    void rendered() { root().needsRedraw = false; }
    // The card's bounds on the stage as the pass finds them.
    SRECT measure()
    {
        SRECT bounds;
        card()->calcLayerBounds(list().stageMatrix(), &bounds);
        return bounds;
    }
    display::SPOINT origin()
    {
        MATRIX m;
        card()->deviceMatrix(m);
        return {m.tx, m.ty};
    }
    // Moves a shape of the card behind the pass's back: only a walk of the card's subtree sees it.
    void moveShapeUnmarked(int32_t dx)
    {
        card()->firstChild->matrix.tx += dx;
    }
};

TEST(LayerBounds, AnUnchangedCachedSpriteIsNotWalkedAgainAndAMoveOnlyMovesItsBounds)
{
    CachedSpriteStage s;
    const SRECT first = s.measure();
    const SRECT cached = s.root().filterBounds;
    ASSERT_FALSE(first.isEmpty());
    // 160 by 40 pixels, and the half pixel that edges reach further right and down from version 9, on the grid.
    EXPECT_EQ(cached, (SRECT {0, 644, 0, 164}));

    s.moveShapeUnmarked(2000);
    EXPECT_EQ(s.measure(), first) << "the subtree is not walked";

    // A move of the sprite (by a fraction of a pixel too) translates what the last pass found.
    const display::SPOINT from = s.origin();
    moveObjectBy(s.card(), 203, 100);
    s.list().calc();
    s.rendered();
    const display::SPOINT to = s.origin();
    EXPECT_EQ(s.root().filterBounds, cached);
    EXPECT_EQ(s.measure(), movedBy(first, to.x - from.x, to.y - from.y));
    EXPECT_NE(to.x - from.x, 0);

    struct Case {
        const char* what;
        void (*force)(CachedSpriteStage&);
    };
    const std::vector<Case> walks = {
        {"a forced redraw", [](CachedSpriteStage& t) { t.root().renderFlags |= RenderRoot::redrawForced; }},
        {"a full filter pass", [](CachedSpriteStage& t) { t.root().renderFlags |= RenderRoot::fullFilterPass; }},
        {"filters replaced", [](CachedSpriteStage& t) { t.root().filtersChanged = true; }},
        {"a layer that needs a redraw", [](CachedSpriteStage& t) { t.root().needsRedraw = true; }},
        {"a background set", [](CachedSpriteStage& t) { t.root().options.flags |= RenderRoot::OpaqueBackground; }},
        {"a scroll rectangle set",
         [](CachedSpriteStage& t) {
             t.root().options.flags |= RenderRoot::ScrollRect;
             t.root().options.scrollWidth = t.root().options.scrollHeight = 20 * 1000;
         }},
        {"a scale", [](CachedSpriteStage& t) {
             t.card()->matrix.setA(2.0);
         }},
    };
    for (const Case& c : walks) {
        CachedSpriteStage t;
        const SRECT before = t.measure();
        t.moveShapeUnmarked(2000);
        c.force(t);
        EXPECT_GT(t.measure().xmax, before.xmax) << c.what << " walks the subtree";
    }

    // A change inside is seen by the calc step's marks.
    CachedSpriteStage t;
    const SRECT before = t.measure();
    t.moveShapeUnmarked(2000);
    t.card()->firstChild->modified(SObject::Changed);
    t.list().calc();
    EXPECT_GT(t.root().filterBounds.xmax, 640);
    EXPECT_GT(t.measure().xmax, before.xmax);
}

TEST(LayerBounds, ClipDepthNeverMakesALayerAndTheLastRenderKeepsTheOldOptions)
{
    CachedSpriteStage s;
    SObject* card = s.card();
    EXPECT_TRUE(card->has3DLayer());
    EXPECT_TRUE(card->hadLayerLastRender());

    card->setClipDepth(3);
    EXPECT_FALSE(card->has3DLayer()) << "an object that masks by clip depth, even cached";
    EXPECT_FALSE(card->hadLayerLastRender());
    card->setClipDepth(0);

    s.root().options.flags = 0;
    EXPECT_FALSE(card->has3DLayer());
    EXPECT_TRUE(card->hadLayerLastRender()) << "until the next update";
    card->modified(SObject::Changed);
    s.list().calc();
    EXPECT_FALSE(card->hadLayerLastRender());

    display::LayerOptions options;
    options.flags = RenderRoot::ScrollRect;
    options.scrollWidth = 200;
    const RenderRoot made(&s.list(), &options);
    EXPECT_EQ(made.options, options);
    EXPECT_EQ(made.previousOptions, options);
    EXPECT_EQ(RenderRoot(nullptr).options.background, 0xffffffffu);
}

TEST(LayerBounds, ALayerInsideAThreeDLayerIsMeasuredToo)
{
    CachedSpriteStage s;
    SObject* shape = s.card()->firstChild;
    shape->set3DLayer(std::make_unique<RenderRoot>(&s.list()));
    shape->layer()->options.flags = RenderRoot::CacheAsBitmap;
    s.card()->make3DLayer();
    s.list().calc();
    const SRECT measured = shape->layer()->deviceBounds;
    ASSERT_FALSE(measured.isEmpty());
    EXPECT_GT(measured.xmax - measured.xmin, 0);
    EXPECT_GT(measured.ymax - measured.ymin, 0);
}

TEST(LayerBounds, AMaskWithoutALayerCutsTheLayersBounds)
{
    CachedSpriteStage s;
    SObject* box = s.at(2);
    const SRECT whole = s.root().filterBounds;
    box->matrix = MATRIX::translation(200, 200, false);
    ASSERT_EQ(s.card()->setMask(box), 1);
    s.list().calc();
    // The 20-pixel box over the card's corner: 80 by 80 device units and the half pixel edges reach.
    EXPECT_EQ(s.root().filterBounds, (SRECT {0, 84, 0, 84}));
    EXPECT_LT(s.root().filterBounds.xmax, whole.xmax);
}

TEST(LayerRoot, OnScreenWhereTheTopmostSurfaceReachesTheView)
{
    CachedSpriteStage s;
    s.list().visibleRect = {0, 200, 0, 200};
    RenderRoot& root = s.root();
    struct Case {
        const char* what;
        SRECT layer;
        bool onScreen;
    };
    const std::vector<Case> cases = {
        {"nothing measured", SRECT(), true},
        {"inside", {40, 80, 40, 80}, true},
        {"left of the view", {-80, -4, 40, 80}, false},
        {"above the view", {40, 80, -80, -1}, false},
        {"right of the view", {804, 900, 40, 80}, false},
        {"touching the right edge", {800, 900, 40, 80}, true},
        {"below the view", {40, 80, 804, 900}, false},
    };
    for (const Case& c : cases) {
        root.layerBounds = c.layer;
        EXPECT_EQ(root.isOnScreen(*s.card(), 2), c.onScreen) << c.what;
    }

    // Inside a layer drawn through its surface, that layer's place decides.
    SObject* shape = s.card()->firstChild;
    shape->set3DLayer(std::make_unique<RenderRoot>(&s.list()));
    shape->layer()->layerBounds = {1000, 1100, 40, 80};
    root.layerBounds = {40, 80, 40, 80};
    root.useSurface = false;
    EXPECT_FALSE(shape->layer()->isOnScreen(*shape, 2));
    root.useSurface = true;
    EXPECT_TRUE(shape->layer()->isOnScreen(*shape, 2));

    RenderRoot offList(nullptr);
    offList.layerBounds = {1000, 1100, 40, 80};
    EXPECT_TRUE(offList.isOnScreen(*shape, 2)) << "without a player";
}

TEST(LayerRoot, ASurfaceIsUsedOnlyWhenNeededMadeAndAllowed)
{
    CachedSpriteStage s;
    SideLimit rule;
    rule.side = 100;
    s.player.sizeRules = &rule;
    RenderRoot& root = s.root();
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t renderFlags;
        int32_t width, height, filteredWidth, filteredHeight;
        bool cannot;
    };
    const std::vector<Case> cases = {
        {"cached", RenderRoot::CacheAsBitmap, 0, 50, 50, 50, 50, false},
        {"filtered", RenderRoot::Filters, 0, 50, 50, 60, 60, false},
        {"3-D", RenderRoot::Matrix3D, 0, 50, 50, 50, 50, false},
        {"a scroll rectangle alone", RenderRoot::ScrollRect | RenderRoot::OpaqueBackground, 0, 50, 50, 50, 50, true},
        {"making one failed", RenderRoot::CacheAsBitmap, RenderRoot::surfaceFailed, 50, 50, 50, 50, true},
        {"empty", RenderRoot::CacheAsBitmap, 0, 0, 50, 0, 50, true},
        {"too large", RenderRoot::CacheAsBitmap, 0, 101, 50, 101, 50, true},
        {"filtered too large", RenderRoot::Filters, 0, 90, 90, 110, 110, true},
    };
    for (const Case& c : cases) {
        root.options.flags = c.flags;
        root.renderFlags = c.renderFlags;
        root.surfaceWidth = c.width;
        root.surfaceHeight = c.height;
        root.filteredWidth = c.filteredWidth;
        root.filteredHeight = c.filteredHeight;
        EXPECT_EQ(root.cannotUseSurface(), c.cannot) << c.what;
    }
}

TEST(LayerRoot, ChangesReachTheParentGrownByTheFiltersAndCutToTheLayer)
{
    CachedSpriteStage s;
    RenderRoot& stage = *s.list().renderRoot();
    RenderRoot& root = s.root();
    root.layerBounds = {0, 400, 0, 400};
    root.addChangedRect({100, 120, 100, 120});
    root.addChangedRect({390, 396, 0, 8});
    stage.clearDirty();
    root.useSurface = true;
    root.invalidateFilteredDirty(stage);
    ASSERT_EQ(stage.dirtyCount, 2);
    EXPECT_EQ(stage.dirtyRects[0], (SRECT {100, 120, 100, 120}));

    root.options.flags |= RenderRoot::Filters;
    root.filters = std::make_unique<Spread>(2);
    stage.clearDirty();
    root.invalidateFilteredDirty(stage);
    EXPECT_EQ(stage.dirtyRects[0], (SRECT {92, 128, 92, 128})) << "two pixels of spread at four units each";
    EXPECT_EQ(stage.dirtyRects[1], (SRECT {380, 400, 0, 16})) << "cut to what the layer paints";

    // Without a surface of its own the rectangles grow by two pixels more, as any drawn change does.
    root.useSurface = false;
    stage.clearDirty();
    root.invalidateFilteredDirty(stage);
    EXPECT_EQ(stage.dirtyRects[0], (SRECT {84, 136, 84, 136}));
}

TEST(LayerRoot, TwipsBecomeSurfacePixelsAtTheRasterScale)
{
    CachedSpriteStage s;
    MATRIX out;
    s.root().pixelScaleMatrix(MATRIX::translation(100, 40, false), out);
    EXPECT_EQ(out.transformPoint({20, 0}), (display::SPOINT {24, 8})) << "one pixel is four device units";
    EXPECT_EQ(s.root().contentScale().x, 1.0);
    EXPECT_EQ(RenderRoot(nullptr).contentScale().y, 1.0);
}

TEST(LayerRoot, ASubtreeUsesTheFillsOfAChainItDrawsWith)
{
    SObject parent, child;
    parent.firstChild = &child;
    child.parent = &parent;
    display::RColor* childFills = nullptr;
    display::RColor::newClip(childFills);
    display::RColor* other = nullptr;
    display::RColor::newClip(other);
    display::RColor::newClip(other);
    child.colors = childFills;
    EXPECT_FALSE(parent.usesCacheOf(other));
    EXPECT_FALSE(parent.usesCacheOf(nullptr));
    other->next->next = childFills;
    EXPECT_TRUE(parent.usesCacheOf(other)) << "the chain's third fill is the child's";
    other->next->next = nullptr;
    parent.firstChild = nullptr;
    display::RColor::deleteList(other);
}

TEST(LayerRoot, AnObjectRemovedRightAfterItsFiltersWentTakesTheirLastPaintWithIt)
{
    // The box at depth 6 (pixels 50..70) glows 10 pixels round; its filters go and it leaves in one frame.
    LayerStage s(renderMovie(10), 0, true), without(renderMovie(10), 0, true);
    std::vector<std::unique_ptr<render::PlayerFilter>> glow;
    glow.push_back(yellowGlowFilter());
    setFilters(s.at(6), std::move(glow));
    s.frame();
    setFilters(s.at(6), {});
    EXPECT_FALSE(s.at(6)->has3DLayer());
    for (LayerStage* stage : {&s, &without}) {
        SObject* box = stage->at(6);
        stage->player.tree.removeObject(box, false);
        stage->player.tree.destroyTree(box);
    }
    EXPECT_EQ(s.frame(), without.frame()) << "nothing of the glow stays on the stage";
}

} // namespace
} // namespace displaytest
