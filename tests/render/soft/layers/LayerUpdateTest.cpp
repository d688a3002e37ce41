#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/layers/LayerCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace displaytest {
namespace {

using display::RenderRoot;
using display::SObject;

// The layer movie with its sprite cached, drawn once.
struct UpdateStage : LayerStage {
    UpdateStage() : LayerStage(layerMovie(), 0x40a060, false) {}

    SObject* group() { return at(1); }
    SObject* child(int32_t depth) { return childAtDepth(group(), depth); }
    RenderRoot& root() { return *group()->layer(); }
    render::LayerCache* layerCache() { return static_cast<render::LayerCache*>(root().surfaces.get()); }
    // The layer update as the calc step makes it, for the group as it stands now.
    bool update()
    {
        display::MATRIX m;
        group()->deviceMatrix(m);
        display::ColorTransform color = group()->colorTransform();
        for (const SObject* up = group()->parent; up; up = up->parent)
            color = display::ColorTransform::concatInto(up->colorTransform(), color);
        return root().updateLayer(*group(), m, color, true, group());
    }
};

TEST(LayerUpdate, TheResultSaysWhenTheKeptSurfaceMustBeRenderedAgain)
{
    struct Case {
        const char* what;
        std::function<void(UpdateStage&)> change;
        bool redraw;
    };
    const Case cases[] = {
        {"nothing changed", [](UpdateStage&) {}, false},
        {"moved by whole pixels", [](UpdateStage& s) { moveObjectBy(s.group(), 40, -60); }, false},
        {"faded", [](UpdateStage& s) { recolour(s.group(), display::ColorTransform::Alpha, 128, 0); }, false},
        {"moved by part of a pixel", [](UpdateStage& s) { moveObjectBy(s.group(), 7, 3); }, true},
        {"recoloured", [](UpdateStage& s) { recolour(s.group(), display::ColorTransform::Red, 128, 60); }, true},
        {"a parent recoloured", [](UpdateStage& s) { recolour(s.group()->parent, display::ColorTransform::Green, 0, 0); }, true},
        {"given filters",
         [](UpdateStage& s) {
             std::vector<std::unique_ptr<render::PlayerFilter>> filters;
             filters.push_back(blurFilter());
             setFilters(s.group(), std::move(filters));
         },
         true},
        {"given a background by a placement",
         [](UpdateStage& s) {
             s.root().options.flags |= RenderRoot::OpaqueBackground;
             s.group()->modified(SObject::Changed);
         },
         true},
        {"forced",
         [](UpdateStage& s) {
             s.root().renderFlags |= RenderRoot::redrawForced;
             s.group()->modified(SObject::Changed);
         },
         true},
        {"moved wholly off the view", [](UpdateStage& s) { moveObjectBy(s.group(), 40000, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateStage s;
        s.player.tree.setLegacyCacheAsBitmap(s.group(), true);
        s.frame();
        ASSERT_TRUE(s.root().useSurface);
        ASSERT_NE(s.layerCache(), nullptr);
        c.change(s);
        s.list().calc();
        EXPECT_EQ(s.root().needsRedraw || !s.root().useSurface, c.redraw);
        EXPECT_EQ(s.root().renderFlags & RenderRoot::redrawForced, 0u);
        // What was compared is recorded: once drawn, the same state asks for nothing more, unless the layer
        // has no surface to keep.
        s.frame();
        EXPECT_EQ(s.update(), !s.root().useSurface);
    }
}

// A layer that lies wholly off the view keeps no rendering; brought back it renders again, and only while
// it draws through its surface does it record what changes inside.
TEST(LayerUpdate, ALayerWhollyOffTheViewDropsItsSurface)
{
    UpdateStage plain, cached;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    ASSERT_LE(largestDifference(cached.frame(), plain.frame()), 1);
    EXPECT_EQ(cached.group()->drawingRoot(), &cached.root());
    EXPECT_EQ(cached.child(2)->drawingRoot(), cached.group()->renderRoot);
    EXPECT_EQ(plain.group()->drawingRoot(), plain.group()->renderRoot);
    // Moved within the layer's bounds, a child is rendered again in part.
    auto moveChild = [](UpdateStage& s) {
        moveObjectBy(s.child(2), 100, 0);
        s.list().calc();
        return s.root().changedCount;
    };

    for (UpdateStage* s : {&plain, &cached})
        moveObjectBy(s->group(), 40000, 0);
    cached.list().calc();
    EXPECT_EQ(cached.root().surfaces, nullptr);
    EXPECT_FALSE(cached.root().useSurface);
    EXPECT_EQ(cached.group()->drawingRoot(), cached.group()->renderRoot);
    EXPECT_EQ(cached.frame(), plain.frame());
    EXPECT_TRUE(cached.layerCache() == nullptr || cached.layerCache()->output == nullptr);
    EXPECT_EQ(moveChild(cached), 0);
    moveObjectBy(plain.child(2), 100, 0);

    for (UpdateStage* s : {&plain, &cached})
        moveObjectBy(s->group(), -40000, 0);
    EXPECT_LE(largestDifference(cached.frame(), plain.frame()), 1);
    ASSERT_NE(cached.layerCache(), nullptr);
    EXPECT_NE(cached.layerCache()->output, nullptr);
    EXPECT_TRUE(cached.root().useSurface);
    EXPECT_GT(moveChild(cached), 0);
}

// A change inside a layer kept in place repaints the stage only as far as the layer's filters spread it, not
// the whole layer, and leaves what a whole repaint shows: the glow round a faded shape fades with it.
TEST(LayerUpdate, AChangeInsideAKeptLayerRepaintsOnlyAsFarAsItsFiltersSpreadIt)
{
    UpdateStage s, whole;
    for (UpdateStage* stage : {&s, &whole}) {
        // The large box would hide the glow round the shape that changes.
        stage->player.tree.removeObjectAtDepth(stage->group(), 1, nullptr);
        // A glow reaching well past the anti-aliased edges the stage repaints round any change.
        auto glow = std::make_unique<render::ShadowFamilyFilter>(render::PlayerFilter::Glow);
        glow->color = 0xFFFFFF00;
        glow->blurX = glow->blurY = 24;
        glow->strength = 3 * 256;
        std::vector<std::unique_ptr<render::PlayerFilter>> filters;
        filters.push_back(std::move(glow));
        setFilters(stage->group(), std::move(filters));
        stage->frame();
        recolour(stage->child(2), display::ColorTransform::Alpha, 64, 0);
    }
    s.list().calc();
    ASSERT_TRUE(s.root().useSurface);
    const RenderRoot& stage = *s.list().renderRoot();
    EXPECT_LT(RenderRoot::area(stage.dirtyBounds), RenderRoot::area(s.root().layerBounds));
    whole.list().invalidateAll();
    EXPECT_EQ(s.frame(), whole.frame());
}

// Off the view but inside a layer whose surface reaches it, a filtered layer shows wherever that surface is
// taken: it keeps its own. Alone off the view it keeps none.
TEST(LayerUpdate, AFilteredLayerOffTheViewInsideOneThatReachesItKeepsItsSurface)
{
    for (const bool insideCached : {true, false}) {
        SCOPED_TRACE(insideCached ? "inside a cached layer" : "alone");
        UpdateStage s;
        s.player.tree.setLegacyCacheAsBitmap(s.group(), insideCached);
        s.frame();
        SObject* inner = s.child(2);
        std::vector<std::unique_ptr<render::PlayerFilter>> filters;
        filters.push_back(blurFilter());
        setFilters(inner, std::move(filters));
        moveObjectBy(inner, 40000, 0);
        s.frame();
        ASSERT_NE(inner->layer(), nullptr);
        EXPECT_EQ(inner->layer()->useSurface, insideCached);
        EXPECT_EQ(s.root().useSurface, insideCached);
    }
}

// A kept surface far larger than the layer now takes goes at the update, not when the layer is next drawn;
// one that still fits by the 3/4 rule stays for the next rendering.
TEST(LayerUpdate, ASurfaceFarLargerThanTheLayerNowTakesIsLetGo)
{
    for (const double scale : {0.5, 0.92}) {
        SCOPED_TRACE(scale);
        UpdateStage s, plain;
        s.player.tree.setLegacyCacheAsBitmap(s.group(), true);
        s.frame();
        ASSERT_NE(s.layerCache(), nullptr);
        ASSERT_NE(s.layerCache()->content, nullptr);
        for (UpdateStage* stage : {&s, &plain}) {
            display::MATRIX m = stage->group()->matrix;
            m.setA(scale);
            m.setD(scale);
            stage->group()->setMatrix(m);
            stage->group()->modified(SObject::Changed);
        }
        s.list().calc();
        EXPECT_EQ(s.layerCache()->content == nullptr, scale < 0.75);
        EXPECT_LE(largestDifference(s.frame(), plain.frame()), 1);
        EXPECT_NE(s.layerCache()->content, nullptr);
    }
}

TEST(LayerUpdate, DroppingTheCacheRendersAgainAndAResetStopsUsingTheSurfaceUntilTheNextUpdate)
{
    UpdateStage s;
    s.player.tree.setLegacyCacheAsBitmap(s.group(), true);
    const std::vector<uint32_t> first = s.frame();

    s.root().dropCache(false);
    EXPECT_EQ(s.layerCache(), nullptr);
    EXPECT_TRUE(s.root().useSurface);
    s.list().invalidateAll();
    EXPECT_EQ(s.frame(), first);
    ASSERT_NE(s.layerCache(), nullptr);

    // Without a surface in use nothing inside is recorded, so a kept rendering cannot be trusted: the stage
    // draws the object without its layer until an update takes the surface up again.
    s.root().options.background = 0x123456;
    s.root().dropCache(true);
    EXPECT_EQ(s.layerCache(), nullptr);
    EXPECT_FALSE(s.root().useSurface);
    EXPECT_EQ(s.root().surfaceWidth, -1);
    EXPECT_EQ(s.root().surfaceHeight, -1);
    EXPECT_EQ(s.root().previousOptions, s.root().options);
    EXPECT_EQ(s.group()->drawingRoot(), s.group()->renderRoot);
    s.list().invalidateAll();
    EXPECT_LE(largestDifference(s.frame(), first), 1);
    EXPECT_EQ(s.layerCache(), nullptr);
    moveObjectBy(s.group(), 20, 0);
    s.frame();
    EXPECT_TRUE(s.root().useSurface);
    ASSERT_NE(s.layerCache(), nullptr);
    const uint32_t takenUp = s.layerCache()->wholeRenders;
    s.list().invalidateAll();
    s.frame();
    EXPECT_EQ(s.layerCache()->wholeRenders, takenUp);

    // A rendering being made is left to the draw making it.
    s.layerCache()->busy = true;
    s.root().dropCache(true);
    ASSERT_NE(s.layerCache(), nullptr);
    s.layerCache()->busy = false;
}

} // namespace
} // namespace displaytest
