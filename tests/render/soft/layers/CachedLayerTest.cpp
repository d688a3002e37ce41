#include "tests/render/soft/layers/LayerStage.h"

#include "codecs/PlayerRules.h"
#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/SBitmapCore.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/layers/LayerCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::BitmapCache;
using display::BitmapCacheItem;
using display::MATRIX;
using display::SObject;
using render::PlayerFilter;

// The movie over an opaque background, so that edges blend with something.
struct CachedStage : LayerStage {
    explicit CachedStage(BitmapCache* cache = nullptr, int32_t version = 10) : LayerStage(layerMovie(version), 0x40a060, false)
    {
        player.pixels = cache;
    }

    SObject* group() { return at(1); }
    SObject* child(int32_t depth) { return childAtDepth(group(), depth); }
    const render::LayerCache* layerCache() { return layerCacheOf(group()); }
    // The rendering shown, held so that a new one cannot take its address.
    std::shared_ptr<display::SBitmapCore> rendering()
    {
        const render::LayerCache* cache = layerCache();
        return cache ? cache->output : nullptr;
    }
};

template <typename... Filters>
std::vector<std::unique_ptr<PlayerFilter>> filterList(Filters... filters)
{
    std::vector<std::unique_ptr<PlayerFilter>> list;
    (list.push_back(std::move(filters)), ...);
    return list;
}

TEST(CachedLayer, DrawsWhatTheSubtreeDrawsAndRendersAgainOnlyWhatChanged)
{
    // Kept: drawn from the kept rendering; Refreshed: the changed part of it rendered again; Rendered:
    // rendered whole.
    enum Outcome { Kept, Refreshed, Rendered };
    struct Step {
        const char* what;
        std::function<void(CachedStage&)> change;
        Outcome outcome;
    };
    const Step steps[] = {
        {"the whole stage repainted", [](CachedStage& s) { s.list().invalidateAll(); }, Kept},
        {"another object moved", [](CachedStage& s) { moveObjectBy(s.at(2), -600, 0); }, Kept},
        {"moved by whole pixels", [](CachedStage& s) { moveObjectBy(s.group(), 40, -60); }, Kept},
        // Beyond alpha the transform goes into the content: applied to the rendering, offsets would differ
        // where the translucent shape overlaps the others.
        {"recoloured", [](CachedStage& s) { recolour(s.group(), display::ColorTransform::Red, 128, 60); }, Rendered},
        {"given an alpha offset", [](CachedStage& s) { recolour(s.group(), display::ColorTransform::Alpha, 256, 100); }, Rendered},
        {"a child moved", [](CachedStage& s) { moveObjectBy(s.child(2), 100, 0); }, Refreshed},
        {"a child removed", [](CachedStage& s) { s.player.tree.removeObjectAtDepth(s.group(), 3, nullptr); }, Refreshed},
        {"moved by part of a pixel", [](CachedStage& s) { moveObjectBy(s.group(), 7, 3); }, Rendered},
        {"partly off the stage", [](CachedStage& s) { moveObjectBy(s.group(), -1400, 0); }, Rendered},
        {"back on the stage", [](CachedStage& s) { moveObjectBy(s.group(), 1400, 0); }, Rendered},
    };
    CachedStage plain, cached;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    ASSERT_LE(largestDifference(cached.frame(), plain.frame()), 1);
    ASSERT_NE(cached.rendering(), nullptr);
    EXPECT_EQ(plain.rendering(), nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const uint32_t rendersBefore = cached.layerCache()->wholeRenders;
        const display::SRECT renderedBefore = cached.layerCache()->lastRendered;
        step.change(plain);
        step.change(cached);
        EXPECT_LE(largestDifference(cached.frame(), plain.frame()), 1);
        const render::LayerCache& layer = *cached.layerCache();
        const Outcome outcome = layer.wholeRenders != rendersBefore                                ? Rendered
                                : layer.lastRendered == renderedBefore ? Kept
                                                                       : Refreshed;
        EXPECT_EQ(outcome, step.outcome);
        if (outcome == Refreshed) {
            EXPECT_NE(display::rectIntersect(layer.lastRendered, layer.contentPixels), layer.contentPixels)
                << "only a part renders again";
        }
    }

    // Alpha alone fades the rendering as a whole, which stays.
    CachedStage faded;
    faded.player.tree.setLegacyCacheAsBitmap(faded.group(), true);
    const std::vector<uint32_t> opaque = faded.frame();
    const std::shared_ptr<display::SBitmapCore> rendering = faded.rendering();
    const uint32_t renders = faded.layerCache()->wholeRenders;
    recolour(faded.group(), display::ColorTransform::Alpha, 128, 0);
    EXPECT_NE(faded.frame(), opaque);
    EXPECT_EQ(faded.rendering(), rendering);
    EXPECT_EQ(faded.layerCache()->wholeRenders, renders);
}

// Pixels of a differing by more than a quarter of a channel's range from b: where a layer's picture stands
// elsewhere than the plain picture, not where its edges were resampled.
int32_t misplacedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int32_t count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int32_t shift = 0; shift < 32; shift += 8)
            if (std::abs(int32_t((a[i] >> shift) & 0xff) - int32_t((b[i] >> shift) & 0xff)) > 64) {
                ++count;
                break;
            }
    return count;
}

// Where nothing acts on each pixel drawn (no clip, blend layer or colour transform) and the rendering lies
// pixel for pixel on the target at the size measured, the layer is blitted straight in, after what the pass
// holds and under what follows; the picture is the rasterizer's to the bit.
TEST(CachedLayer, ALayerIsBlittedOnlyWhereThatGivesTheRasterizersPicture)
{
    struct Case {
        const char* what;
        std::function<void(CachedStage&)> change;
        bool blitted;
    };
    const Case cases[] = {
        {"cached", [](CachedStage&) {}, true},
        {"filtered", [](CachedStage& s) { setFilters(s.group(), filterList(yellowGlowFilter())); }, true},
        {"under an object drawn after it", [](CachedStage& s) { moveObjectBy(s.at(2), -1900, -1900); }, true},
        {"faded", [](CachedStage& s) { recolour(s.group(), display::ColorTransform::Alpha, 128, 0); }, false},
        // The mask clips the content inside the layer, not the rendering.
        {"masked by a shape",
         [](CachedStage& s) {
             moveObjectBy(s.at(2), -1900, -1900);
             s.group()->setMask(s.at(2));
         },
         true},
        {"turned under a matrix of its own",
         [](CachedStage& s) {
             const MATRIX start = s.group()->matrix;
             s.group()->setCacheAsBitmapMatrix(&start);
             MATRIX turned = MATRIX::rotationFloat(30);
             turned.tx = start.tx;
             turned.ty = start.ty;
             setObjectMatrix(s.group(), turned);
         },
         false},
        {"partly off the stage", [](CachedStage& s) { moveObjectBy(s.group(), -1400, 0); }, false},
    };
    for (const bool transparent : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (transparent ? " on a transparent stage" : ""));
            CachedStage blitting, through;
            through.rasterizer.blits = false;
            for (CachedStage* stage : {&blitting, &through}) {
                stage->rasterizer.clearsToTransparent = transparent;
                stage->player.tree.setLegacyCacheAsBitmap(stage->group(), true);
                c.change(*stage);
            }
            EXPECT_EQ(blitting.frame(), through.frame());
            EXPECT_EQ(blitting.rasterizer.blitCount > 0, c.blitted);
            EXPECT_EQ(through.rasterizer.blitCount, 0);

            // Kept, and with a part rendered again.
            for (CachedStage* stage : {&blitting, &through})
                moveObjectBy(stage->group(), 40, -60);
            EXPECT_EQ(blitting.frame(), through.frame());
            for (CachedStage* stage : {&blitting, &through})
                moveObjectBy(stage->child(2), 100, 0);
            EXPECT_EQ(blitting.frame(), through.frame());
        }
    }
}

// Gives the group an opaque background, as the opaqueBackground property does.
void setOpaqueBackground(CachedStage& s, uint32_t rgb)
{
    display::RenderRoot& root = *s.group()->layer();
    root.options.flags |= display::RenderRoot::OpaqueBackground;
    root.options.background = rgb;
    root.needsRedraw = true;
    s.group()->modified(SObject::Changed);
}

// Blitted over the whole of a pass, a layer with an opaque background hides what the pass holds: that is
// dropped, not painted. Where any of it could show, it is painted under the layer as before.
TEST(CachedLayer, AnOpaqueLayerOverTheWholePassDropsWhatItHides)
{
    struct Case {
        const char* what;
        std::function<void(CachedStage&)> setUp;
        std::function<void(CachedStage&)> change;
        bool hidden;
    };
    const auto childMoved = [](CachedStage& s) { moveObjectBy(s.child(2), 100, 0); };
    const Case cases[] = {
        {"a change inside", [](CachedStage&) {}, childMoved, true},
        {"a change inside, under an object drawn after it", [](CachedStage& s) { moveObjectBy(s.at(2), -1900, -1900); }, childMoved,
         true},
        {"the whole stage repainted", [](CachedStage&) {}, [](CachedStage& s) { s.list().invalidateAll(); }, false},
        // The fade goes into the rendering, background and all: the stage shows through it.
        {"a change inside, faded", [](CachedStage& s) { recolour(s.group(), display::ColorTransform::Alpha, 128, 0); }, childMoved,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CachedStage hiding, painting, through;
        painting.rasterizer.hides = false;
        through.rasterizer.blits = false;
        std::vector<uint32_t> frames[3];
        CachedStage* stages[] = {&hiding, &painting, &through};
        for (int i = 0; i < 3; ++i) {
            CachedStage& stage = *stages[i];
            stage.player.tree.setLegacyCacheAsBitmap(stage.group(), true);
            setOpaqueBackground(stage, 0x336699);
            c.setUp(stage);
            stage.frame();
            c.change(stage);
            stage.rasterizer.paintsWithWork = 0;
            frames[i] = stage.frame();
        }
        EXPECT_EQ(frames[0], frames[1]);
        EXPECT_EQ(frames[0], frames[2]);
        EXPECT_EQ(hiding.rasterizer.hiddenCount > 0, c.hidden);
        EXPECT_GT(hiding.rasterizer.blitCount, 0);
        // Dropped, the stage background under the layer is never painted.
        EXPECT_EQ(hiding.rasterizer.paintsWithWork, painting.rasterizer.paintsWithWork - (c.hidden ? 1 : 0));
    }
}

// A placement sets a cached layer's switches and asks for no redraw: the layer update sees them change.
TEST(CachedLayer, ATimelineChangeOfTheBackgroundRendersTheLayerAgain)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "colour changed" : "background turned on");
        CachedStage changed, fresh;
        changed.player.tree.setLegacyCacheAsBitmap(changed.group(), true);
        fresh.player.tree.setLegacyCacheAsBitmap(fresh.group(), true);
        if (before)
            setOpaqueBackground(changed, 0x336699);
        setOpaqueBackground(fresh, 0x993366);
        changed.frame();
        // As the placement code modifies an object: marked changed, then the switches set.
        display::RenderRoot& root = *changed.group()->layer();
        changed.group()->modified(SObject::Changed);
        root.options.flags |= display::RenderRoot::OpaqueBackground;
        root.options.background = 0x993366;
        EXPECT_EQ(pixelsApart(changed.frame(), fresh.frame()), 0);
        ASSERT_NE(changed.layerCache(), nullptr);
        EXPECT_NE(changed.layerCache()->output, nullptr) << "drawn through the layer";
    }
}

// Making a layer's surface fails: the object is drawn without its layer, as it looks without one, and the
// layer asks for no surface again.
TEST(CachedLayer, ALayerWhoseSurfaceCannotBeMadeIsDrawnWithoutItFromThenOn)
{
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "cached");
        CachedStage plain, failing;
        failing.rasterizer.surfaceAllowed = [](int32_t, int32_t) { return false; };
        if (filtered)
            setFilters(failing.group(), filterList(yellowGlowFilter()));
        else
            failing.player.tree.setLegacyCacheAsBitmap(failing.group(), true);
        EXPECT_EQ(failing.frame(), plain.frame());
        const display::RenderRoot& root = *failing.group()->layer();
        EXPECT_TRUE(root.renderFlags & display::RenderRoot::surfaceFailed);
        EXPECT_EQ(failing.rendering(), nullptr);
        EXPECT_EQ(failing.rasterizer.surfaceRequests, 1);

        failing.rasterizer.surfaceAllowed = nullptr;
        const std::pair<const char*, std::function<void(CachedStage&)>> changes[] = {
            {"repainted", [](CachedStage& s) { s.list().invalidateAll(); }},
            {"a child moved", [](CachedStage& s) { moveObjectBy(s.child(2), 100, 0); }},
            {"moved", [](CachedStage& s) { moveObjectBy(s.group(), 40, -60); }},
        };
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(what);
            change(plain);
            change(failing);
            EXPECT_EQ(failing.frame(), plain.frame());
            EXPECT_EQ(failing.rendering(), nullptr);
            EXPECT_EQ(failing.rasterizer.surfaceRequests, 1);
        }
    }
}

// A layer given a matrix of its own keeps its content rendered under that matrix and places the rendering
// through the object's: it shows where the plain object draws, and moving, turning or scaling the object
// keeps the rendering; a new matrix of its own, or a change inside, renders it again.
TEST(CachedLayer, ALayerUnderAMatrixOfItsOwnIsPlacedThroughTheObjectsAndKeptWhileItTurns)
{
    CachedStage empty;
    empty.player.tree.removeObjectAtDepth(empty.root(), 1, nullptr);
    const std::vector<uint32_t> background = empty.frame();
    const std::pair<const char*, bool> kinds[] = {{"cached", false}, {"filtered", true}};
    for (const auto& [kind, filtered] : kinds) {
        SCOPED_TRACE(kind);
        CachedStage plain, placed;
        for (CachedStage* stage : {&plain, &placed}) {
            if (filtered)
                setFilters(stage->group(), filterList(yellowGlowFilter()));
            else
                stage->player.tree.setLegacyCacheAsBitmap(stage->group(), true);
        }
        // The object's own matrix: the rendering lands on whole pixels, as the plain one does.
        const MATRIX start = placed.group()->matrix;
        placed.group()->setCacheAsBitmapMatrix(&start);
        EXPECT_LE(largestDifference(placed.frame(), plain.frame()), 1);
        const std::shared_ptr<display::SBitmapCore> rendering = placed.rendering();
        ASSERT_NE(rendering, nullptr);
        const uint32_t renders = placed.layerCache()->wholeRenders;

        MATRIX turned = MATRIX::rotationFloat(90);
        turned.tx = start.tx + 2407;
        turned.ty = start.ty + 313;
        MATRIX scaled = MATRIX::scaleFloat(1.5f, 1.5f);
        scaled.tx = start.tx - 500;
        scaled.ty = start.ty + 77;
        for (const auto& [what, m] : {std::pair{"moved by part of a pixel", MATRIX::translation(start.tx + 7, start.ty + 3, false)},
                                      std::pair{"turned", turned}, std::pair{"scaled", scaled}}) {
            SCOPED_TRACE(what);
            setObjectMatrix(plain.group(), m);
            setObjectMatrix(placed.group(), m);
            const std::vector<uint32_t> expected = plain.frame(), shown = placed.frame();
            EXPECT_EQ(placed.rendering(), rendering);
            EXPECT_EQ(placed.layerCache()->wholeRenders, renders);
            const int32_t covered = misplacedPixels(expected, background);
            EXPECT_LT(misplacedPixels(shown, expected), covered / 10) << "of " << covered;
        }

        MATRIX twice = MATRIX::scaleFloat(2, 2);
        placed.group()->setCacheAsBitmapMatrix(&twice);
        const std::vector<uint32_t> expected = plain.frame(), shown = placed.frame();
        EXPECT_EQ(placed.layerCache()->wholeRenders, renders + 1);
        EXPECT_LT(misplacedPixels(shown, expected), misplacedPixels(expected, background) / 10);
        const display::SPOINT size = placed.layerCache()->outputSize;

        moveObjectBy(plain.child(2), 100, 0);
        moveObjectBy(placed.child(2), 100, 0);
        const std::vector<uint32_t> afterChange = plain.frame();
        EXPECT_LT(misplacedPixels(placed.frame(), afterChange), misplacedPixels(afterChange, background) / 10);
        EXPECT_EQ(placed.layerCache()->wholeRenders, renders + 2);
        EXPECT_GE(placed.layerCache()->outputSize.x, size.x) << "rendered at the same matrix of its own";
    }
}

// Changes apart from each other inside a kept layer render again as parts of their own, not as their union.
TEST(CachedLayer, ChangesApartRenderAgainAsSeparateParts)
{
    CachedStage plain, cached;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    ASSERT_LE(largestDifference(cached.frame(), plain.frame()), 1);
    const uint32_t renders = cached.layerCache()->wholeRenders;
    for (CachedStage* stage : {&plain, &cached}) {
        moveObjectBy(stage->child(2), -20, 0);
        moveObjectBy(stage->child(3), 20, 20);
    }
    EXPECT_LE(largestDifference(cached.frame(), plain.frame()), 1);
    const render::LayerCache& layer = *cached.layerCache();
    EXPECT_EQ(layer.wholeRenders, renders);
    const display::SRECT bounds = layer.lastRendered;
    EXPECT_LT(layer.renderedArea, int64_t(bounds.xmax - bounds.xmin) * (bounds.ymax - bounds.ymin));
}

// Content of version 8 or lower holds its layers a further pixel less one device unit right and down, measured
// from the object's origin; its edges reach half a pixel less far than newer content's, so the two far edges
// land within a pixel of each other wherever the object stands. The picture is the same.
TEST(CachedLayer, OlderContentsLayersReachAPixelFurther)
{
    CachedStage current, older(nullptr, 8);
    current.player.tree.setLegacyCacheAsBitmap(current.group(), true);
    older.player.tree.setLegacyCacheAsBitmap(older.group(), true);
    EXPECT_EQ(largestDifference(current.frame(), older.frame()), 0);
    const display::SRECT a = current.layerCache()->contentPixels, b = older.layerCache()->contentPixels;
    EXPECT_EQ(b.xmin, a.xmin);
    EXPECT_EQ(b.ymin, a.ymin);
    EXPECT_LE(std::abs(b.xmax - a.xmax), 1);
    EXPECT_LE(std::abs(b.ymax - a.ymax), 1);
}

// A layer's opaque background takes the object's colour transform as it does without the layer: faded, the
// shapes over it let it show through.
TEST(CachedLayer, AFadedLayerOverItsOwnBackgroundLooksAsDrawnWithoutIt)
{
    CachedStage cached, plain;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    for (CachedStage* s : {&cached, &plain}) {
        if (!s->group()->layer())
            s->group()->set3DLayer(std::make_unique<display::RenderRoot>(s->group()->displayList()));
        display::RenderRoot& root = *s->group()->layer();
        root.options.flags |= display::RenderRoot::OpaqueBackground;
        root.options.background = 0x336699;
        root.needsRedraw = true;
        recolour(s->group(), display::ColorTransform::Alpha, 128, 0);
    }
    // The translucent rendering is composited once more than the shapes drawn straight: two rounding steps.
    EXPECT_LE(largestDifference(cached.frame(), plain.frame()), 2) << "47 with the fade applied to the rendering";
    ASSERT_NE(cached.layerCache(), nullptr);
    EXPECT_NE(cached.layerCache()->output, nullptr) << "drawn through the layer";
}

TEST(CachedLayer, OneFilterIsRunAgainOnlyWhereTheChangeReachesAndTwoRunWhole)
{
    const std::pair<const char*, std::function<std::vector<std::unique_ptr<PlayerFilter>>()>> lists[] = {
        {"glow", [] { return filterList(yellowGlowFilter()); }},
        {"blur", [] { return filterList(blurFilter()); }},
        {"glow and blur", [] { return filterList(yellowGlowFilter(), blurFilter()); }},
    };
    for (const auto& [name, make] : lists) {
        SCOPED_TRACE(name);
        // The reference renders its layer whole every frame.
        CachedStage reference, filtered;
        setFilters(reference.group(), make());
        setFilters(filtered.group(), make());
        ASSERT_EQ(filtered.frame(), reference.frame());
        const std::shared_ptr<display::SBitmapCore> before = filtered.rendering();

        moveObjectBy(reference.child(2), 60, 20);
        moveObjectBy(filtered.child(2), 60, 20);
        reference.group()->layer()->needsRedraw = true;
        EXPECT_EQ(filtered.frame(), reference.frame());
        const bool whole = filtered.rendering() != before;
        EXPECT_EQ(whole, make().size() > 1);
        if (!whole) {
            EXPECT_NE(filtered.layerCache()->lastRendered, filtered.layerCache()->contentPixels);
        }
    }
}

TEST(CachedLayer, OnAStageAtContentScaleTwoFiltersReachTwiceAsFar)
{
    // A drop shadow's blur and distance count pixels at content scale 1: at 2, blur 4 and distance 3 paint
    // as blur 7 and distance 6 do at 1, in the layer's bounds, rendered whole and rendered again in part.
    auto dropShadow = [](double blur, double distance) {
        auto shadow = std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::DropShadow);
        shadow->color = 0xFF2040A0;
        shadow->blurX = blur;
        shadow->blurY = blur;
        shadow->distance = distance;
        shadow->angle = 0.6;
        shadow->quality = 2;
        return shadow;
    };
    CachedStage scaled, reference;
    scaled.list().contentScale = 2;
    scaled.list().layoutStage({0, 4000, 0, 4000}, {0, 200, 0, 200}, 2, display::DisplayList::ShowAll);
    setFilters(scaled.group(), filterList(dropShadow(4, 3)));
    setFilters(reference.group(), filterList(dropShadow(7, 6)));
    EXPECT_EQ(scaled.frame(), reference.frame());
    EXPECT_EQ(scaled.group()->layer()->layerBounds, reference.group()->layer()->layerBounds);

    moveObjectBy(scaled.child(2), 60, 20);
    moveObjectBy(reference.child(2), 60, 20);
    EXPECT_EQ(scaled.frame(), reference.frame());
    EXPECT_EQ(scaled.layerCache()->lastRendered, reference.layerCache()->lastRendered);
    EXPECT_NE(scaled.layerCache()->lastRendered, scaled.layerCache()->contentPixels);
}

// A sprite holding a box four times its size, inside a sprite.
std::vector<uint8_t> nestedMovie()
{
    return describedMovie("version 10\nstage 200 200\n" + boxShape + R"(sprite inner
  place box 1 matrix 4 0 0 4 0 0
  showframe
end
sprite outer
  place inner 1 at 0 0
  showframe
end
place outer 1 at 1000 1000
showframe
)");
}

std::unique_ptr<PlayerFilter> wideGlow()
{
    auto glow = std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::Glow);
    glow->color = 0xFFFFFF00;
    glow->quality = 1;
    glow->blurX = 30;
    glow->blurY = 30;
    glow->strength = 3 * 256;
    return glow;
}

// The timeline replaces the filters of a sprite inside a cached one and asks for no redraw: the cached
// sprite's rendering takes in as much as the new filters spread.
TEST(CachedLayer, NewFiltersOfACachedSpritesChildReachAsFarAsTheyDo)
{
    LayerStage changed(nestedMovie(), 0x40a060, false), fresh(nestedMovie(), 0x40a060, false);
    for (LayerStage* s : {&changed, &fresh}) {
        SObject* outer = s->at(1);
        s->player.tree.setLegacyCacheAsBitmap(outer, true);
        setFilters(childAtDepth(outer, 1), s == &fresh ? filterList(wideGlow()) : filterList(blurFilter()));
        s->frame();
    }
    setFilters(childAtDepth(changed.at(1), 1), filterList(wideGlow()));
    EXPECT_EQ(pixelsApart(changed.frame(), fresh.frame()), 0);
}

TEST(CachedLayer, AnEvictedRenderingIsMadeAgainWhenNextDrawn)
{
    BitmapCache pixels(1);
    CachedStage s(&pixels);
    s.player.tree.setLegacyCacheAsBitmap(s.group(), true);
    const std::vector<uint32_t> first = s.frame();
    ASSERT_NE(s.rendering(), nullptr);
    EXPECT_EQ(pixels.count(BitmapCacheItem::CachedLayer), 1u);
    EXPECT_EQ(pixels.bytes(BitmapCacheItem::CachedLayer), s.layerCache()->byteSize());

    // Used in a frame, the rendering stays; unused for long, it goes.
    pixels.tick();
    s.list().invalidateAll();
    EXPECT_EQ(s.frame(), first);
    pixels.purgeOlderThan(pixels.useStamp());
    EXPECT_NE(s.rendering(), nullptr);
    pixels.purgeOlderThan(pixels.useStamp() + 1);
    EXPECT_EQ(s.rendering(), nullptr);
    EXPECT_EQ(pixels.count(BitmapCacheItem::CachedLayer), 0u);

    s.list().invalidateAll();
    EXPECT_EQ(s.frame(), first);
    EXPECT_NE(s.rendering(), nullptr);
    EXPECT_EQ(pixels.count(BitmapCacheItem::CachedLayer), 1u);
}

TEST(CachedLayer, TheContentSurfaceIsKeptUnlessTooSmallOrLessThanThreeQuartersUsed)
{
    using display::SPOINT;
    struct Case {
        SPOINT have, capacity, need;
        bool renewed;
        SPOINT madeAt;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}, {120, 100}, true, {120, 100}},
        {{100, 100}, {100, 100}, {80, 80}, true, {80, 80}},
        {{100, 100}, {100, 100}, {90, 90}, false, {100, 100}},
        {{100, 100}, {100, 100}, {0, 50}, false, {100, 100}},
        // Evicted: made again at the capacity unless that is now mostly unused.
        {{0, 0}, {100, 100}, {90, 90}, true, {100, 100}},
        {{0, 0}, {100, 100}, {80, 80}, true, {80, 80}},
        {{0, 0}, {-1, -1}, {30, 20}, true, {30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.have.x << "x" << c.have.y << " -> " << c.need.x << "x" << c.need.y);
        SPOINT capacity = c.capacity;
        EXPECT_EQ(render::LayerCache::needsNewSurface(c.have, c.need, capacity), c.renewed);
        EXPECT_EQ(capacity, c.madeAt);
    }

    // A layer rendered whole again at nearly its size renders into the surface it has: its sub-pixel
    // phase moved back, it needs a pixel less than it took.
    CachedStage s;
    s.player.tree.setLegacyCacheAsBitmap(s.group(), true);
    moveObjectBy(s.group(), 7, 3);
    s.frame();
    const std::shared_ptr<display::SBitmapCore> before = s.rendering();
    const uint32_t renders = s.layerCache()->wholeRenders;
    moveObjectBy(s.group(), -7, -3);
    s.frame();
    EXPECT_EQ(s.layerCache()->wholeRenders, renders + 1);
    EXPECT_EQ(s.rendering(), before);
}

TEST(CachedLayer, ALayerTheSizeRuleRefusesIsDrawnWithoutItAndAFilteredOneWarnsOnce)
{
    SideLimit rule;
    CachedStage plain, filtered;
    plain.player.sizeRules = &rule;
    filtered.player.sizeRules = &rule;
    setFilters(filtered.group(), filterList(yellowGlowFilter()));
    const std::vector<uint32_t> withFilters = filtered.frame();
    const std::vector<uint32_t> without = plain.frame();
    const int32_t width = filtered.rendering()->width(), height = filtered.rendering()->height();
    const std::string warning = "warning 99 " + std::to_string(width) + " " + std::to_string(height);
    auto warnings = [&] { return std::count(filtered.player.log.begin(), filtered.player.log.end(), warning); };

    // The content fits, what the glow spreads to does not.
    rule.side = std::max(width, height) - 1;
    ASSERT_LE(render::rectWidth(filtered.layerCache()->contentPixels), rule.side);
    for (int frame = 0; frame < 2; ++frame) {
        filtered.list().invalidateAll();
        plain.list().invalidateAll();
        EXPECT_EQ(filtered.frame(), plain.frame());
        EXPECT_EQ(filtered.rendering(), nullptr);
        EXPECT_EQ(warnings(), 1);
    }
    rule.side = 100000;
    filtered.list().invalidateAll();
    EXPECT_EQ(filtered.frame(), withFilters);
    rule.side = std::max(width, height) - 1;
    filtered.list().invalidateAll();
    filtered.frame();
    EXPECT_EQ(warnings(), 2);

    // A cached layer too large renders nothing of its own and warns of nothing.
    rule.side = 10;
    plain.player.tree.setLegacyCacheAsBitmap(plain.group(), true);
    EXPECT_EQ(plain.frame(), without);
    EXPECT_EQ(plain.rendering(), nullptr);
    EXPECT_EQ(std::count_if(plain.player.log.begin(), plain.player.log.end(),
                            [](const std::string& entry) { return entry.rfind("warning", 0) == 0; }),
              0);
}

TEST(CachedLayer, AfterAFatalErrorALayerIsKeptUpToDateButNotShown)
{
    CachedStage cached, without;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    cached.frame();
    without.player.tree.removeObjectAtDepth(without.root(), 1, nullptr);
    const display::SRECT renderedBefore = cached.layerCache()->lastRendered;

    cached.player.fatal = true;
    moveObjectBy(cached.child(2), 100, 0);
    cached.list().invalidateAll();
    EXPECT_EQ(cached.frame(), without.frame());
    EXPECT_NE(cached.layerCache()->lastRendered, renderedBefore);
}

// The layer's pixel size is its bounds over the raster scale, rounded up; a new size marks the object
// changed unless a change is pending on it. On the stage a filtered layer records its filters' output.
TEST(CachedLayer, TheLayersPixelSizeIsRecordedAndANewOneMarksTheObjectChanged)
{
    struct Case {
        int32_t scale;
        display::SRECT bounds;
        int32_t width, height;
    };
    for (const Case& c : {Case{20, {0, 41, 0, 40}, 3, 2}, Case{4, {5, 12, -3, 6}, 2, 3}, Case{1, {-7, 7, 0, 1}, 14, 1},
                          Case{0, {0, 41, 0, 40}, 0, 0}, Case{-1, {0, 41, 0, 40}, -41, -40}, Case{20, display::SRECT(), 0, 0}}) {
        SCOPED_TRACE(c.scale);
        SObject object;
        object.set3DLayer(std::make_unique<display::RenderRoot>(nullptr));
        display::RenderRoot& root = *object.layer();
        root.raster.pixelScale = c.scale;
        object.flags = 0;
        object.setLayerPixelSize(c.bounds);
        EXPECT_EQ(root.filteredWidth, c.width);
        EXPECT_EQ(root.filteredHeight, c.height);
        EXPECT_EQ((object.flags & SObject::Changed) != 0, c.width != 0 || c.height != 0);
        object.flags = 0;
        object.setLayerPixelSize(c.bounds);
        EXPECT_EQ(object.flags, 0u) << "the same size again";
        object.flags = SObject::DescendantChanged;
        object.setLayerPixelSize({0, 1000, 0, 1000});
        EXPECT_EQ(object.flags, uint32_t(SObject::DescendantChanged)) << "a change is pending";
        if (c.scale != 0) {
            EXPECT_NE(root.filteredWidth, c.width) << "stored all the same";
        }
    }

    // A filtered shape: its new size is taken in the same frame's calc, so the layer renders once.
    CachedStage s;
    SObject* box = s.child(1);
    setFilters(box, filterList(yellowGlowFilter()));
    s.frame();
    const display::RenderRoot& root = *box->layer();
    const render::LayerCache* cache = layerCacheOf(box);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(root.filteredWidth, cache->outputSize.x);
    EXPECT_EQ(root.filteredHeight, cache->outputSize.y);
    EXPECT_GT(root.filteredWidth, render::rectWidth(cache->contentPixels)) << "the glow's reach";
    EXPECT_FALSE(box->flags & SObject::Changed);
    s.list().invalidateAll();
    s.frame();
    EXPECT_EQ(cache->wholeRenders, 1u);

    setFilters(box, filterList(blurFilter()));
    s.frame();
    EXPECT_EQ(root.filteredWidth, cache->outputSize.x);
    EXPECT_EQ(root.filteredHeight, cache->outputSize.y);
    EXPECT_EQ(cache->wholeRenders, 2u);
}

// A 40 px red square under a 40 px stencil: opaque on its left half, half transparent at the top right,
// empty at the bottom right. Both stand at (50, 50) on a transparent stage.
std::vector<uint8_t> maskMovie()
{
    return describedMovie(R"(version 10
stage 200 200
shape square
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 800 0
  line 0 800
  line -800 0
  line 0 -800
end
shape stencil
  fill solid #ffffff
  fill solid #ffffff80
  use fill0 1
  move 0 0
  line 400 0
  line 0 800
  line -400 0
  line 0 -800
  use fill0 2
  move 400 0
  line 400 0
  line 0 400
  line -400 0
  line 0 -400
end
sprite content
  place square 1
  showframe
end
sprite stencilled
  place stencil 1
  showframe
end
place content 1 at 1000 1000
place stencilled 2 at 1000 1000
showframe
)");
}

TEST(CachedLayer, ALayeredMaskMasksALayerByItsAlphaAndFollowsTheMask)
{
    // Cached, the mask's alpha scales the layer's pixels; plain, its shapes clip them whole.
    for (const bool maskCached : {true, false}) {
        SCOPED_TRACE(maskCached ? "cached mask" : "plain mask");
        LayerStage s(maskMovie(), 0, true);
        SObject* content = s.at(1);
        SObject* mask = s.at(2);
        ASSERT_EQ(content->setMask(mask), 1);
        s.player.tree.setLegacyCacheAsBitmap(content, true);
        if (maskCached)
            s.player.tree.setLegacyCacheAsBitmap(mask, true);
        const uint32_t half = maskCached ? 0x7f7f0000u : 0xffff0000u;
        std::vector<uint32_t> f = s.frame();
        auto at = [&f](int32_t x, int32_t y) { return f[size_t(y) * 200 + size_t(x)]; };
        EXPECT_EQ(at(55, 55), 0xffff0000u);
        EXPECT_EQ(at(75, 55), half);
        EXPECT_EQ(at(75, 75), 0u);
        EXPECT_EQ(at(45, 55), 0u);

        // The mask moves 10 px right: the kept layer is masked again where it now stands.
        MATRIX m = mask->matrix;
        m.tx += 200;
        mask->setMatrix(m);
        mask->modified(SObject::Changed);
        f = s.frame();
        EXPECT_EQ(at(55, 55), 0u);
        EXPECT_EQ(at(65, 55), 0xffff0000u);
        EXPECT_EQ(at(85, 55), half);
        EXPECT_EQ(at(85, 75), 0u);
        EXPECT_EQ(at(95, 55), 0u);
    }
}

// A layered mask or maskee whose surface cannot be made: the mask clips by its shapes, as a plain mask does,
// in that frame and the next.
TEST(CachedLayer, AMaskWhoseLayerFailsClipsByItsShapes)
{
    LayerStage plain(maskMovie(), 0, true);
    ASSERT_EQ(plain.at(1)->setMask(plain.at(2)), 1);
    const std::vector<uint32_t> clipped = plain.frame();
    struct Case {
        const char* what;
        int32_t refused;
        bool maskFails, contentFails;
    };
    // The mask's layer is rendered first, then the content's.
    for (const Case& c : {Case{"the mask's", 1, true, false}, Case{"the content's", 2, false, true}}) {
        SCOPED_TRACE(c.what);
        LayerStage s(maskMovie(), 0, true);
        SObject* content = s.at(1);
        SObject* mask = s.at(2);
        ASSERT_EQ(content->setMask(mask), 1);
        s.player.tree.setLegacyCacheAsBitmap(content, true);
        s.player.tree.setLegacyCacheAsBitmap(mask, true);
        s.rasterizer.surfaceAllowed = [&s, refused = c.refused](int32_t, int32_t) { return s.rasterizer.surfaceRequests != refused; };
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            s.list().invalidateAll();
            EXPECT_EQ(s.frame(), clipped);
            EXPECT_EQ((mask->layer()->renderFlags & display::RenderRoot::surfaceFailed) != 0, c.maskFails);
            EXPECT_EQ((content->layer()->renderFlags & display::RenderRoot::surfaceFailed) != 0, c.contentFails);
            EXPECT_EQ(s.rasterizer.surfaceRequests, 2);
        }
    }
}

// A layer masks its content before its filters, whether its mask clips by its shapes or masks by its rendering:
// a 40 px red square at (50, 50) shown through an opaque stencil over its left half glows past the stencil
// alike, and follows the stencil when it moves.
TEST(CachedLayer, AMaskMasksTheLayersContentBeforeItsFilters)
{
    struct Case {
        const char* what;
        bool glows, ownMatrix;
    };
    auto stage = [](const Case& c, bool maskCached, int32_t maskX) {
        auto s = std::make_unique<LayerStage>(describedMovie(R"(version 10
stage 200 200
shape square
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 800 0
  line 0 800
  line -800 0
  line 0 -800
end
shape half
  fill solid #ffffff
  use fill0 1
  move 0 0
  line 400 0
  line 0 800
  line -400 0
  line 0 -800
end
place square 1 at 1000 1000
place half 2 at 1000 1000
showframe
)"),
                                              0, true);
        SObject* content = s->at(1);
        SObject* mask = s->at(2);
        EXPECT_EQ(content->setMask(mask), 1);
        if (c.glows)
            setFilters(content, filterList(yellowGlowFilter()));
        else
            s->player.tree.setLegacyCacheAsBitmap(content, true);
        if (c.ownMatrix) {
            const MATRIX half = MATRIX::scaleFloat(0.5f, 0.5f);
            content->setCacheAsBitmapMatrix(&half);
        }
        if (maskCached)
            s->player.tree.setLegacyCacheAsBitmap(mask, true);
        MATRIX m = mask->matrix;
        m.tx = maskX;
        mask->setMatrix(m);
        mask->modified(SObject::Changed);
        return s;
    };
    // Kept under a matrix of its own at half size, the layer is masked in that space; a cached mask then clips by
    // its shapes too.
    for (const Case& c : {Case{"cached", false, false}, Case{"glowing", true, false}, Case{"cached at half size", false, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> shown[2];
        for (const bool maskCached : {false, true}) {
            SCOPED_TRACE(maskCached ? "cached mask" : "plain mask");
            auto s = stage(c, maskCached, 1000);
            shown[maskCached] = s->frame();
            const std::vector<uint32_t>& f = shown[maskCached];
            EXPECT_EQ(f[70 * 200 + 60], 0xffff0000u);
            EXPECT_EQ(f[70 * 200 + 72] != 0, c.glows) << "the glow spreads past the stencil";
            EXPECT_EQ(f[70 * 200 + 47], c.glows ? f[70 * 200 + 72] : 0u) << "as far on both sides";

            // Moved 10 px right, the stencil shows the square's right half.
            SObject* mask = s->at(2);
            MATRIX m = mask->matrix;
            m.tx = 1200;
            mask->setMatrix(m);
            mask->modified(SObject::Changed);
            EXPECT_LE(largestDifference(s->frame(), stage(c, maskCached, 1200)->frame()), 1);
        }
        EXPECT_LE(largestDifference(shown[0], shown[1]), 1);
    }
}

// A layer masked inside by the shapes of a mask keeps its rendering while the mask and its place against the
// content stay: a 40 px red square holding a blue dot, in a pair beside a holder of the stencil over the
// square's left half, and a band across its top. Whatever changes, the picture is that of a stage made anew
// with the same changes.
TEST(CachedLayer, AMaskedLayerKeepsItsRenderingWhileItsMaskAndItsPlaceStay)
{
    struct MaskedStage : LayerStage {
        MaskedStage() : LayerStage(describedMovie("version 10\nstage 200 200\n" + boxShape + R"(shape square
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 800 0
  line 0 800
  line -800 0
  line 0 -800
end
shape dot
  fill solid #0000ff
  use fill0 1
  move 0 0
  line 100 0
  line 0 100
  line -100 0
  line 0 -100
end
shape half
  fill solid #ffffff
  use fill0 1
  move 0 0
  line 400 0
  line 0 800
  line -400 0
  line 0 -800
end
sprite content
  place square 1
  place dot 2 at 100 100
  showframe
end
sprite stencil
  place half 1
  showframe
end
sprite frame
  place stencil 1
  showframe
end
shape band
  fill solid #ffffff
  use fill0 1
  move 0 0
  line 1000 0
  line 0 200
  line -1000 0
  line 0 -200
end
sprite wide
  place band 1 at -100 100
  showframe
end
sprite pair
  place content 1
  place frame 2
  place wide 3
  showframe
end
place pair 1 at 1003 1011
place box 2 at 3000 3000
showframe
)"), 0x40a060, false)
        {
            EXPECT_EQ(content()->setMask(stencil()), 1);
        }
        SObject* pair() { return at(1); }
        SObject* content() { return childAtDepth(pair(), 1); }
        SObject* holder() { return childAtDepth(pair(), 2); }
        SObject* stencil() { return holder()->firstChild; }
    };
    enum Outcome { Kept, Refreshed, Rendered };
    struct Step {
        const char* what;
        std::function<void(MaskedStage&)> change;
        Outcome outcome;
    };
    const Step steps[] = {
        {"the whole stage repainted", [](MaskedStage& s) { s.list().invalidateAll(); }, Kept},
        {"another object moved", [](MaskedStage& s) { moveObjectBy(s.at(2), -600, 0); }, Kept},
        {"moved by whole pixels with the mask", [](MaskedStage& s) { moveObjectBy(s.pair(), 40, -60); }, Kept},
        {"a child inside moved", [](MaskedStage& s) { moveObjectBy(childAtDepth(s.content(), 2), 100, 60); }, Refreshed},
        {"the mask moved", [](MaskedStage& s) { moveObjectBy(s.stencil(), 80, 40); }, Rendered},
        {"the mask's parent moved", [](MaskedStage& s) { moveObjectBy(s.holder(), 40, 20); }, Rendered},
        {"the mask's shape changed", [](MaskedStage& s) { moveObjectBy(s.stencil()->firstChild, 100, 0); }, Rendered},
        {"moved by whole pixels alone", [](MaskedStage& s) { moveObjectBy(s.content(), 60, 0); }, Rendered},
        {"the other mask's", [](MaskedStage& s) { s.content()->setMask(childAtDepth(s.pair(), 3)); }, Rendered},
        {"the other mask's shape changed", [](MaskedStage& s) { moveObjectBy(childAtDepth(s.pair(), 3)->firstChild, 0, 300); }, Rendered},
        {"repainted again", [](MaskedStage& s) { s.list().invalidateAll(); }, Kept},
        {"unmasked", [](MaskedStage& s) { s.content()->setMask(nullptr); }, Rendered},
    };
    auto layerOf = [](MaskedStage& s, bool glows) {
        if (glows)
            setFilters(s.content(), filterList(yellowGlowFilter()));
        else
            s.player.tree.setLegacyCacheAsBitmap(s.content(), true);
    };
    for (const bool glows : {false, true}) {
        SCOPED_TRACE(glows ? "glowing" : "cached");
        MaskedStage layered;
        layerOf(layered, glows);
        layered.frame();
        ASSERT_NE(layerCacheOf(layered.content()), nullptr);
        for (size_t i = 0; i < std::size(steps); ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(step.what);
            // The stage made anew with every change so far, drawn once.
            MaskedStage fresh;
            layerOf(fresh, glows);
            for (size_t j = 0; j <= i; ++j)
                steps[j].change(fresh);
            const render::LayerCache& before = *layerCacheOf(layered.content());
            const uint32_t rendersBefore = before.wholeRenders;
            const display::SRECT renderedBefore = before.lastRendered;
            step.change(layered);
            EXPECT_LE(largestDifference(layered.frame(), fresh.frame()), 1);
            const render::LayerCache& layer = *layerCacheOf(layered.content());
            const Outcome outcome = layer.wholeRenders != rendersBefore   ? Rendered
                                    : layer.lastRendered == renderedBefore ? Kept
                                                                           : Refreshed;
            EXPECT_EQ(outcome, step.outcome);
        }
    }
}

// A mask inside a mask: the holder, a blue 120 px panel at (20, 20) holding a red 60 px square at (40, 40),
// is masked by a 60 px patch at (50, 50) that lies inside an outer sprite beside its own 80 px wide strip;
// the square is masked by the whole outer sprite.
struct NestedMaskStage : LayerStage {
    NestedMaskStage() : LayerStage(nestedMaskMovie(), 0, true) {}
    SObject* holder() { return at(1); }
    SObject* square() { return childAtDepth(holder(), 2); }
    SObject* outer() { return at(2); }
    SObject* patch() { return childAtDepth(outer(), 2); }

    static std::vector<uint8_t> nestedMaskMovie()
    {
        return describedMovie(R"(version 10
stage 200 200
shape panel
  fill solid #0000ff
  use fill0 1
  move 0 0
  line 2400 0
  line 0 2400
  line -2400 0
  line 0 -2400
end
shape red
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 1200 0
  line 0 1200
  line -1200 0
  line 0 -1200
end
shape strip
  fill solid #ffffff
  use fill0 1
  move 0 0
  line 1600 0
  line 0 4000
  line -1600 0
  line 0 -4000
end
shape patchShape
  fill solid #ffffff
  use fill0 1
  move 0 0
  line 1200 0
  line 0 1200
  line -1200 0
  line 0 -1200
end
sprite patch
  place patchShape 1
  showframe
end
sprite square
  place red 1
  showframe
end
sprite holder
  place panel 1
  place square 2 at 800 800
  showframe
end
sprite outer
  place strip 1
  place patch 2 at 1000 1000
  showframe
end
place holder 1 at 400 400
place outer 2 at 0 0
showframe
)");
    }
};

// The square's mask holds the holder's, which clips the square already: the square shows wherever the
// patch does, as it would unmasked, and the pass never links the patch's edges twice.
TEST(CachedLayer, AMaskInsideTheMaskOfAnEnclosingObjectShowsWhatThatMaskShows)
{
    NestedMaskStage unmasked;
    ASSERT_EQ(unmasked.holder()->setMask(unmasked.patch()), 1);
    // Hidden as it is when it masks.
    unmasked.outer()->flags &= ~uint32_t(SObject::Visible);
    const std::vector<uint32_t> expected = unmasked.frame();
    auto at = [&expected](int32_t x, int32_t y) { return expected[size_t(y) * 200 + size_t(x)]; };
    EXPECT_EQ(at(55, 55), 0xff0000ffu);
    EXPECT_EQ(at(70, 70), 0xffff0000u);
    EXPECT_EQ(at(100, 100), 0xffff0000u) << "beyond the outer sprite's strip";
    EXPECT_EQ(at(115, 115), 0u);
    EXPECT_EQ(at(30, 30), 0u);

    // Cached, the square and the outer sprite meet the mask that uses the clip pending in the pass.
    struct Case {
        const char* what;
        bool squareCached, outerCached;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"square and outer sprite cached", true, true},
                          Case{"square cached", true, false}, Case{"outer sprite cached", false, true}}) {
        SCOPED_TRACE(c.what);
        NestedMaskStage s;
        ASSERT_EQ(s.holder()->setMask(s.patch()), 1);
        ASSERT_EQ(s.square()->setMask(s.outer()), 1);
        s.player.tree.setLegacyCacheAsBitmap(s.square(), c.squareCached);
        s.player.tree.setLegacyCacheAsBitmap(s.outer(), c.outerCached);
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            s.list().invalidateAll();
            EXPECT_EQ(s.frame(), expected);
            EXPECT_EQ(s.rasterizer.relinkedEdges, 0);
        }
    }
}

// A clip layer holding a mask: the holder, a blue 120 px panel at (20, 20), holds a clip layer of a 30 px
// wide column and a 60 px patch at (60, 60), which clips a red 50 px square at (80, 80). A loose patch
// beside the holder lies where the clip layer's patch does.
struct ClipLayerMaskStage : LayerStage {
    ClipLayerMaskStage() : LayerStage(clipLayerMaskMovie(), 0, true) {}
    SObject* holder() { return at(1); }
    SObject* clipLayer() { return childAtDepth(holder(), 2); }
    SObject* square() { return childAtDepth(holder(), 3); }
    SObject* patch() { return childAtDepth(clipLayer(), 2); }
    SObject* loosePatch() { return at(2); }

    static std::string square(const char* name, const char* colour, int32_t width, int32_t height)
    {
        return std::string("shape ") + name + "\n  fill solid " + colour + "\n  use fill0 1\n  move 0 0\n  line " +
               std::to_string(width) + " 0\n  line 0 " + std::to_string(height) + "\n  line -" + std::to_string(width) +
               " 0\n  line 0 -" + std::to_string(height) + "\nend\n";
    }

    static std::vector<uint8_t> clipLayerMaskMovie()
    {
        return describedMovie("version 10\nstage 200 200\n" + square("panel", "#0000ff", 2400, 2400) +
                              square("red", "#ff0000", 1000, 1000) + square("column", "#ffffff", 600, 2400) +
                              square("patchShape", "#ffffff", 1200, 1200) + R"(sprite patch
  place patchShape 1
  showframe
end
sprite clipper
  place column 1
  place patch 2 at 800 800
  showframe
end
sprite square
  place red 1
  showframe
end
sprite holder
  place panel 1
  place clipper 2 at 0 0 clipdepth 3
  place square 3 at 1200 1200
  showframe
end
place holder 1 at 400 400
place patch 2 at 1200 1200
showframe
)");
    }
};

// The holder's mask lies in the clip layer inside it: the mask's shapes are pending in the pass as the
// holder's clip when the clip layer's mask is built. They stay as they are and still count in the clip
// layer's clip, so the picture is the one a mask outside the holder, at the same place, gives.
TEST(CachedLayer, AMaskInsideAClipLayerOfTheObjectItMasksClipsBothAsItWouldApart)
{
    ClipLayerMaskStage apart;
    ASSERT_EQ(apart.holder()->setMask(apart.loosePatch()), 1);
    const std::vector<uint32_t> expected = apart.frame();
    auto at = [&expected](int32_t x, int32_t y) { return expected[size_t(y) * 200 + size_t(x)]; };
    EXPECT_EQ(at(70, 70), 0xff0000ffu);
    EXPECT_EQ(at(100, 100), 0xffff0000u) << "the square shows through the clip layer's patch";
    EXPECT_EQ(at(125, 125), 0u);
    EXPECT_EQ(at(30, 30), 0u) << "the column clips, it is not drawn";

    struct Case {
        const char* what;
        std::function<SObject*(ClipLayerMaskStage&)> mask;
        std::function<SObject*(ClipLayerMaskStage&)> cached;
        // Without the column both clips are rectangles, and the square is filled straight into a platform
        // target: the clips are added again after it.
        bool direct = false;
    };
    auto patchSprite = [](ClipLayerMaskStage& s) { return s.patch(); };
    auto patchShape = [](ClipLayerMaskStage& s) { return childAtDepth(s.patch(), 1); };
    auto none = [](ClipLayerMaskStage&) -> SObject* { return nullptr; };
    const Case cases[] = {
        {"a sprite mask", patchSprite, none},
        {"a shape mask", patchShape, none},
        {"a sprite mask, the square cached", patchSprite, [](ClipLayerMaskStage& s) { return s.square(); }},
        {"a sprite mask, the holder cached", patchSprite, [](ClipLayerMaskStage& s) { return s.holder(); }},
        {"a sprite mask, itself cached", patchSprite, patchSprite},
        {"a shape mask, the holder cached", patchShape, [](ClipLayerMaskStage& s) { return s.holder(); }},
        {"a sprite mask, the square filled straight in", patchSprite, none, true},
        {"a shape mask, the square filled straight in", patchShape, none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipLayerMaskStage s;
        ASSERT_EQ(s.holder()->setMask(c.mask(s)), 1);
        s.loosePatch()->flags &= ~uint32_t(SObject::Visible);
        if (SObject* cached = c.cached(s))
            s.player.tree.setLegacyCacheAsBitmap(cached, true);
        if (c.direct) {
            s.player.tree.removeObjectAtDepth(s.clipLayer(), 1, nullptr);
            s.rasterizer.surface.platformSurface = true;
        }
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            s.list().invalidateAll();
            EXPECT_EQ(s.frame(), expected);
            EXPECT_EQ(s.rasterizer.relinkedEdges, 0);
        }
    }
}

// The holder, a blue 120 px panel at (20, 20), is masked by the outer sprite, which holds a 60 px patch at
// (80, 80); a red 50 px square in the holder at (80, 80) is masked by that patch's shape, and a green 30 px
// box over the square's corner follows it. A loose patch lies where the outer sprite's does.
struct HeldMaskStage : LayerStage {
    HeldMaskStage() : LayerStage(heldMaskMovie(), 0, true) {}
    SObject* holder() { return at(1); }
    SObject* outer() { return at(2); }
    SObject* square() { return childAtDepth(holder(), 2); }
    SObject* patch() { return childAtDepth(childAtDepth(outer(), 1), 1); }
    SObject* loosePatch() { return childAtDepth(at(3), 1); }

    static std::vector<uint8_t> heldMaskMovie()
    {
        using Stage = ClipLayerMaskStage;
        return describedMovie("version 10\nstage 200 200\n" + Stage::square("panel", "#0000ff", 2400, 2400) +
                              Stage::square("red", "#ff0000", 1000, 1000) + Stage::square("green", "#00ff00", 600, 600) +
                              Stage::square("patchShape", "#ffffff", 1200, 1200) + R"(sprite patch
  place patchShape 1
  showframe
end
sprite outer
  place patch 1 at 1600 1600
  showframe
end
sprite square
  place red 1
  showframe
end
sprite holder
  place panel 1
  place square 2 at 1200 1200
  place green 3 at 1800 1800
  showframe
end
place holder 1 at 400 400
place outer 2 at 0 0
place patch 3 at 1600 1600
showframe
)");
    }
};

// The square's mask is pending in the pass as part of the holder's when the square's mask is built: the
// pass keeps the square's clip apart from the mask's own fills. Filled straight into the target, the
// panel and the green box take the holder's clip back after each flush, and the square, whose clip no
// object's fills make, is drawn through the pass: the picture is the one a mask outside the outer
// sprite, at the same place, gives.
TEST(CachedLayer, AMaskPendingInAnEnclosingMaskClipsAsItWouldApart)
{
    HeldMaskStage apart;
    ASSERT_EQ(apart.holder()->setMask(apart.outer()), 1);
    ASSERT_EQ(apart.square()->setMask(apart.loosePatch()), 1);
    const std::vector<uint32_t> expected = apart.frame();
    auto at = [&expected](int32_t x, int32_t y) { return expected[size_t(y) * 200 + size_t(x)]; };
    EXPECT_EQ(at(85, 85), 0xffff0000u);
    EXPECT_EQ(at(115, 115), 0xff00ff00u);
    EXPECT_EQ(at(135, 85), 0xff0000ffu);
    EXPECT_EQ(at(70, 70), 0u);

    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "filled straight in" : "through the pass");
        HeldMaskStage s;
        ASSERT_EQ(s.holder()->setMask(s.outer()), 1);
        ASSERT_EQ(s.square()->setMask(s.patch()), 1);
        s.at(3)->flags &= ~uint32_t(SObject::Visible);
        s.rasterizer.surface.platformSurface = direct;
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            s.list().invalidateAll();
            EXPECT_EQ(s.frame(), expected);
            EXPECT_EQ(s.rasterizer.relinkedEdges, 0);
        }
    }
}

TEST(CachedLayer, AnObjectThatMasksByClipDepthIsNeverALayer)
{
    // The fixture movie's box at depth 2 clips depths 3 to 5.
    LayerStage s(renderMovie(10), 0x40a060, false);
    SObject* clip = s.at(2);
    ASSERT_NE(clip->clipDepth(), 0);
    s.player.tree.setLegacyCacheAsBitmap(clip, true);
    EXPECT_FALSE(clip->has3DLayer());
    s.list().render();
    EXPECT_EQ(clip->layer()->surfaces, nullptr);
}

TEST(CachedLayer, TextAndLayersBeingRenderedAreNeverEvicted)
{
    using Kind = display::SCharacter::Kind;
    const std::pair<int32_t, bool> kinds[] = {{Kind::Shape, true},      {Kind::Sprite, true},
                                              {Kind::StaticText, false}, {Kind::EditText, false},
                                              {Kind::TextLine, false},   {Kind::RuntimePlaceholder, true}};
    BitmapCache pixels(1);
    for (const auto& [kind, evictable] : kinds) {
        SCOPED_TRACE(kind);
        render::LayerCache layer(&pixels, kind);
        EXPECT_EQ(layer.canPurge(), evictable);
        layer.busy = true;
        EXPECT_FALSE(layer.canPurge());
    }
}

TEST(CachedLayer, ScaleNineSpriteDrawsAsItDoesUncached)
{
    // Enlarged, so that the grid's cells keep the corners at their own size and its picture stays within
    // what the plain scale covers; kept, the cells must place the content inside the rendering.
    auto stage = [](bool cached, bool blits) {
        auto s = std::make_unique<CachedStage>();
        MATRIX m = s->group()->matrix;
        if (m.isFloat())
            m.setFloats(1.5f, 0.f, 0.f, 1.5f);
        else
            m.a = m.d = 0x18000;
        s->group()->setMatrix(m);
        s->group()->setScale9Grid({-200, 300, 100, 500});
        s->group()->modified(SObject::Changed);
        s->rasterizer.blits = blits;
        if (cached)
            s->player.tree.setLegacyCacheAsBitmap(s->group(), true);
        return s;
    };
    const std::vector<uint32_t> plain = stage(false, true)->frame();
    for (const bool blits : {true, false}) {
        auto cached = stage(true, blits);
        EXPECT_LE(largestDifference(cached->frame(), plain), 1) << blits;
        EXPECT_NE(cached->layerCache(), nullptr);
    }
}

} // namespace
} // namespace displaytest

