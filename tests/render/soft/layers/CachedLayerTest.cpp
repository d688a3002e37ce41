#include "tests/render/soft/layers/LayerStage.h"

#include "display/SObject.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/SBitmapCore.h"
#include "render/soft/layers/LayerCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace displaytest {
namespace {

using display::BitmapCache;
using display::BitmapCacheItem;
using display::MATRIX;
using display::SObject;
using render::PlayerFilter;

// A sprite of shapes whose edges fall between pixels (a large box, and over it a translucent curved
// shape and a rotated box that can move within it), placed at a fraction of a pixel, with a box elsewhere
// that has nothing to do with it.
std::vector<uint8_t> layerMovie()
{
    return describedMovie("version 10\nstage 200 200\n" + boxShape + R"(shape drop
  fill solid #2080ff
  fill solid #ff8000a0
  use fill0 1
  move 0 0
  curve 300 0 0 300
  curve 0 300 -300 0
  line 0 -600
  use fill0 2
  move 0 0
  curve -250 50 -50 250
  line 300 -250
  line 0 -50
end
sprite group
  place box 1 matrix 4 0 0 4 -400 -100
  place drop 2 at 7 13
  place box 3 matrix 0.7 0.7 -0.7 0.7 900 300
  showframe
end
place group 1 at 1003 1011
place box 2 at 3000 3000
showframe
)");
}

// The movie over an opaque background, so that edges blend with something.
struct CachedStage : LayerStage {
    explicit CachedStage(BitmapCache* cache = nullptr) : LayerStage(layerMovie(), 0x40a060, false) { player.pixels = cache; }

    SObject* group() { return at(1); }
    SObject* child(int32_t depth)
    {
        for (SObject* child = group()->firstChild; child; child = child->nextSibling) {
            if (child->depth == depth)
                return child;
        }
        return nullptr;
    }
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

void moveObjectBy(SObject* object, int32_t dx, int32_t dy)
{
    MATRIX m = object->matrix;
    m.tx += dx;
    m.ty += dy;
    object->setMatrix(m);
    object->modified(SObject::Changed);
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
        {"recoloured",
         [](CachedStage& s) {
             display::ColorTransform darker;
             darker.multiplier[display::ColorTransform::Red] = 128;
             darker.updateFlags();
             s.group()->setColorTransform(darker);
             s.group()->modified(SObject::Changed);
         },
         Kept},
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
        const std::shared_ptr<display::SBitmapCore> before = cached.rendering();
        const display::SRECT renderedBefore = cached.layerCache()->lastRendered;
        step.change(plain);
        step.change(cached);
        EXPECT_LE(largestDifference(cached.frame(), plain.frame()), 1);
        const render::LayerCache& layer = *cached.layerCache();
        const Outcome outcome = cached.rendering() != before                                ? Rendered
                                : layer.lastRendered == renderedBefore ? Kept
                                                                       : Refreshed;
        EXPECT_EQ(outcome, step.outcome);
        if (outcome == Refreshed) {
            EXPECT_NE(display::rectIntersect(layer.lastRendered, layer.contentPixels), layer.contentPixels)
                << "only a part renders again";
        }
    }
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
        reference.group()->layer()->needsUpdate = true;
        EXPECT_EQ(filtered.frame(), reference.frame());
        const bool whole = filtered.rendering() != before;
        EXPECT_EQ(whole, make().size() > 1);
        if (!whole) {
            EXPECT_NE(filtered.layerCache()->lastRendered, filtered.layerCache()->contentPixels);
        }
    }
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

TEST(CachedLayer, AnObjectThatMasksByClipDepthIsNeverALayer)
{
    // The fixture movie's box at depth 2 clips depths 3 to 5.
    LayerStage s(renderMovie(10), 0x40a060, false);
    SObject* clip = s.at(2);
    ASSERT_NE(clip->clipDepth(), 0);
    s.player.tree.setLegacyCacheAsBitmap(clip, true);
    EXPECT_FALSE(clip->hasLayer());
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

} // namespace
} // namespace displaytest
