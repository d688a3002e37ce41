#include "tests/render/gpu/FrameComparison.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "render/soft/geometry/StageLayer3DProjector.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::MATRIX;
using display::SObject;
using display::SRECT;

constexpr SRECT grid{-200, 300, 100, 500};

// The layer movie's sprite at half its size. A grid keeps its content's corners at their own size, so
// in content before version 12, whose grid cells are measured from the children's untransformed bounds,
// the children are drawn well past where the plain scale puts them.
struct HalfSizeStage : LayerStage {
    enum Cache { Uncached, Cached, CachedUnderOwnMatrix };

    HalfSizeStage(int32_t version, Cache cache) : LayerStage(layerMovie(version), 0x40a060, false)
    {
        MATRIX m = group()->matrix;
        if (m.isFloat())
            m.setFloats(0.5f, 0.f, 0.f, 0.5f);
        else
            m.a = m.d = 0x8000;
        group()->setMatrix(m);
        group()->modified(SObject::Changed);
        if (cache != Uncached)
            player.tree.setLegacyCacheAsBitmap(group(), true);
        if (cache == CachedUnderOwnMatrix)
            group()->setCacheAsBitmapMatrix(&m);
    }

    SObject* group() { return at(1); }
};

// As the script property sets it.
void setGrid(SObject* object, const SRECT& g)
{
    object->setScale9Grid(g);
    object->modified(SObject::Changed);
    object->flags |= SObject::RedrawRequested;
}

// A frame drawn where the stage was dirty against the whole stage drawn again: how far what the first
// left behind is off.
int32_t staleness(LayerStage& s)
{
    const std::vector<uint32_t> dirtyOnly = s.frame();
    s.list().invalidateAll();
    return largestDifference(dirtyOnly, s.frame());
}

TEST(ScaleNineLayer, AGridSpriteOnTheStageRepaintsAllThatItsCellsReach)
{
    struct Step {
        const char* what;
        std::function<void(HalfSizeStage&)> change;
    };
    const Step steps[] = {
        {"grid set", [](HalfSizeStage& s) { setGrid(s.group(), grid); }},
        {"moved", [](HalfSizeStage& s) { moveObjectBy(s.group(), 610, 430); }},
        {"moved back", [](HalfSizeStage& s) { moveObjectBy(s.group(), -610, -430); }},
        {"grid removed", [](HalfSizeStage& s) { setGrid(s.group(), SRECT()); }},
    };
    for (const int32_t version : {10, 12}) {
        for (const auto cache : {HalfSizeStage::Uncached, HalfSizeStage::Cached}) {
            SCOPED_TRACE("version " + std::to_string(version) + (cache ? ", cached" : ""));
            HalfSizeStage s(version, cache);
            const std::vector<uint32_t> plain = s.frame();
            for (const Step& step : steps) {
                SCOPED_TRACE(step.what);
                step.change(s);
                EXPECT_EQ(staleness(s), 0);
            }
            if (version == 10) {
                setGrid(s.group(), grid);
                s.frame();
                s.list().invalidateAll();
                EXPECT_GT(largestDifference(s.frame(), plain), 128) << "the grid changes the picture";
            }
        }
    }
}

// At half size, a large box and below its right corner a small one; a spare box stands beside the panel.
std::vector<uint8_t> panelMovie(int32_t version = 12)
{
    return describedMovie("version " + std::to_string(version) + "\nstage 200 200\n" + boxShape + R"(sprite panel
  place box 1 matrix 4 0 0 4 0 0
  place box 2 at 1200 1800
  showframe
end
place panel 1 matrix 0.5 0 0 0.5 200 200
place box 2 at 3000 3000
showframe
)");
}

TEST(ScaleNineLayer, AChildsMoveRedrawsWhatItsSiblingsDrawThroughTheGrid)
{
    // From version 12 the cells are measured from the children's placed bounds: the small box moving right
    // widens the right margin, which draws the large box's right edge further left. Moved on the stage, it
    // gives what it gives moved before the first frame.
    LayerStage moved(panelMovie(), 0x40a060, false), placed(panelMovie(), 0x40a060, false);
    for (LayerStage* s : {&moved, &placed})
        setGrid(s->at(1), {200, 1400, 200, 1400});
    const std::vector<uint32_t> before = moved.frame();
    for (LayerStage* s : {&moved, &placed}) {
        SObject* small = s->at(1)->firstChild->nextSibling;
        ASSERT_EQ(small->depth, 2);
        moveObjectBy(small, 800, 0);
    }
    EXPECT_EQ(largestDifference(moved.frame(), placed.frame()), 0);
    EXPECT_EQ(staleness(moved), 0);
    EXPECT_GT(largestDifference(moved.frame(), before), 128);
}

TEST(ScaleNineLayer, AChildComingOrGoingRedrawsWhatItsSiblingsDrawThroughTheGrid)
{
    // From version 12 the spare box, taken into the panel where it stands, widens the panel's content and
    // with it the right and bottom margins; the boxes leaving narrow them again. Before, the cells unite
    // the children's untransformed bounds, which these boxes all share, so they stay as they are (and the
    // spare, in the bottom right cell at its own size, stays where it stood). Each edit on the stage gives
    // what the same edits give before the first frame.
    struct Edit {
        const char* what;
        void (*apply)(LayerStage&);
        bool movesCellsBefore12;
    };
    const Edit edits[] = {
        {"swapped into an empty depth", [](LayerStage& s) { s.player.tree.swapDepth(s.root(), 2, s.at(1), 3); },
         false},
        {"swapped out to an empty depth", [](LayerStage& s) { s.player.tree.swapDepth(s.at(1), 3, s.root(), 2); },
         false},
        {"added by script", [](LayerStage& s) { s.player.tree.insertChildAt(s.at(2), s.at(1), 2, false); }, false},
        {"removed by script",
         [](LayerStage& s) {
             SObject* spare = s.at(1)->firstChild->nextSibling->nextSibling;
             s.player.tree.removeObject(spare, false);
             s.player.tree.destroyTree(spare);
         },
         true},
        {"removed by the timeline", [](LayerStage& s) { s.player.tree.removeObjectAtDepth(s.at(1), 2, nullptr); },
         true},
    };
    for (const int32_t version : {10, 12}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const SRECT panelGrid = version >= 12 ? SRECT{200, 1400, 200, 1400} : SRECT{100, 300, 100, 300};
        LayerStage edited(panelMovie(version), 0x40a060, false);
        setGrid(edited.at(1), panelGrid);
        std::vector<uint32_t> before = edited.frame();
        for (size_t i = 0; i < std::size(edits); ++i) {
            SCOPED_TRACE(edits[i].what);
            LayerStage placed(panelMovie(version), 0x40a060, false);
            setGrid(placed.at(1), panelGrid);
            for (size_t j = 0; j <= i; ++j)
                edits[j].apply(placed);
            edits[i].apply(edited);
            const std::vector<uint32_t> after = edited.frame();
            EXPECT_EQ(largestDifference(after, placed.frame()), 0);
            EXPECT_EQ(staleness(edited), 0);
            if (version >= 12 || edits[i].movesCellsBefore12) {
                EXPECT_GT(largestDifference(after, before), 128);
            }
            before = after;
        }
    }
}

TEST(ScaleNineLayer, AShapeOfAGridSpriteIsUpdatedWhereverTheGridPutsItsParentsContent)
{
    LayerStage s(panelMovie(), 0x40a060, false);
    SObject* panel = s.at(1);
    SObject* small = panel->firstChild->nextSibling;
    s.frame();
    // A region at the large box's top left corner, far from the small box, whose bounds, measured before
    // the grid is set, miss it.
    const SRECT& large = panel->firstChild->deviceBounds;
    const SRECT region{large.xmin, large.xmin + 20, large.ymin, large.ymin + 20};
    for (const bool grid : {false, true}) {
        panel->setScale9Grid(grid ? SRECT{200, 1400, 200, 1400} : SRECT());
        small->flags &= ~SObject::Drawn;
        display::RenderPass pass(&s.list(), &s.rasterizer, nullptr, region);
        display::RenderTransform rt;
        rt.matrix = s.list().stageMatrix();
        panel->updateChild(pass, rt, nullptr, 0);
        EXPECT_EQ((small->flags & SObject::Drawn) != 0, grid);
    }
}

TEST(ScaleNineLayer, ACachedGridSpriteHoldsWhatItDrawsUncached)
{
    for (const int32_t version : {10, 12}) {
        HalfSizeStage plain(version, HalfSizeStage::Uncached);
        setGrid(plain.group(), grid);
        const std::vector<uint32_t> expected = plain.frame();
        for (const auto cache : {HalfSizeStage::Cached, HalfSizeStage::CachedUnderOwnMatrix}) {
            SCOPED_TRACE("version " + std::to_string(version) + (cache == HalfSizeStage::Cached ? "" : ", under its own matrix"));
            HalfSizeStage cached(version, cache);
            setGrid(cached.group(), grid);
            EXPECT_LE(largestDifference(cached.frame(), expected), 1);
            EXPECT_NE(layerCacheOf(cached.group()), nullptr);
        }

        // The bounds pass records all that the layer paints: the pixels the sprite changes on the stage
        // lie within its device bounds, put back where the object stands.
        HalfSizeStage cached(version, HalfSizeStage::Cached);
        setGrid(cached.group(), grid);
        const std::vector<uint32_t> painted = cached.frame();
        SRECT changed;
        // The movie's other box stands from 150 pixels on.
        for (int32_t y = 0; y < 150; ++y)
            for (int32_t x = 0; x < 150; ++x)
                if (painted[size_t(y) * 200 + size_t(x)] != painted[0])
                    display::rectIncludePoint(changed, {x, y});
        ASSERT_FALSE(changed.isEmpty());
        const display::RenderRoot& root = *cached.group()->layer();
        MATRIX m;
        ASSERT_TRUE(cached.group()->deviceMatrix(m));
        const int32_t s = cached.list().pixelScale();
        const SRECT recorded = display::coveredPixels({root.deviceBounds.xmin + m.tx, root.deviceBounds.xmax + m.tx,
                                                        root.deviceBounds.ymin + m.ty, root.deviceBounds.ymax + m.ty}, s);
        EXPECT_EQ(display::rectUnion(recorded, {changed.xmin, changed.xmax + 1, changed.ymin, changed.ymax + 1}), recorded);
    }
}

// The panel of panelMovie at half size with its grid, inside a holder made a 3-D layer on its plane, or made one
// itself (its half scale then in its 3-D transform): it draws through its grid as it does flat. Only the edges,
// which the layer's rendering composites a second time, may differ.
TEST(ScaleNineLayer, AGridSpriteInOrAsAThreeDLayerDrawsThroughItsGrid)
{
    const std::vector<uint8_t> movie = describedMovie("version 12\nstage 200 200\n" + boxShape + R"(sprite panel
  place box 1 matrix 4 0 0 4 0 0
  place box 2 at 1200 1800
  showframe
end
sprite holder
  place panel 1 matrix 0.5 0 0 0.5 200 200
  showframe
end
place holder 1
showframe
)");
    struct HeldStage : LayerStage {
        HeldStage(const std::vector<uint8_t>& bytes, bool grid) : LayerStage(bytes, 0x40a060, false)
        {
            list().rootMovie = &this->movie;
            player.projector = &render::StageLayer3DProjector::instance();
            if (grid)
                setGrid(at(1)->firstChild, {200, 1400, 200, 1400});
        }
    };
    HeldStage plain(movie, false), flat(movie, true);
    const std::vector<uint32_t> expected = flat.frame();
    ASSERT_GT(largestDifference(expected, plain.frame()), 128) << "the grid changes the picture";
    for (const bool panelIsLayer : {false, true}) {
        SCOPED_TRACE(panelIsLayer ? "the panel a 3-D layer" : "inside a 3-D holder");
        HeldStage layered(movie, true);
        SObject* holder = layered.at(1);
        (panelIsLayer ? holder->firstChild : holder)->make3DLayer();
        const std::vector<uint32_t> drawn = layered.frame();
        const render::testing::FrameComparison compared = render::testing::compareInteriors(
            200, 200, [&](int x, int y) { return expected[size_t(y * 200 + x)] & 0xFFFFFF; },
            [&](int x, int y) { return drawn[size_t(y * 200 + x)] & 0xFFFFFF; }, [](int, int) { return false; });
        EXPECT_GT(compared.compared, 35000);
        EXPECT_EQ(compared.wrong, 0);
    }
}

// A point is hit where the grid draws the panel's boxes, on their stretched edges and unscaled corners too,
// and missed where it draws nothing. Pixels beside an edge are left out.
TEST(ScaleNineLayer, APointIsHitWhereTheGridDrawsTheShapes)
{
    LayerStage s(panelMovie(), 0x40a060, false);
    setGrid(s.at(1), {200, 1400, 200, 1400});
    const std::vector<uint32_t> shown = s.frame();
    auto colourAt = [&](int32_t x, int32_t y) {
        return shown[size_t(std::clamp(y, 0, 199)) * 200 + size_t(std::clamp(x, 0, 199))] & 0xffffff;
    };
    const int32_t p = s.list().pixelScale();
    int32_t hits = 0, misses = 0;
    for (int32_t y = 0; y < 150; ++y) {
        for (int32_t x = 0; x < 150; ++x) {
            const uint32_t pixel = colourAt(x, y);
            if ((pixel != 0xff0000 && pixel != 0x40a060) || colourAt(x - 1, y) != pixel || colourAt(x + 1, y) != pixel ||
                colourAt(x, y - 1) != pixel || colourAt(x, y + 1) != pixel)
                continue;
            const SObject* hit = s.list().root()->hitTestCollect(s.list().stageMatrix(), {x * p + p / 2, y * p + p / 2},
                                                                 nullptr, false, nullptr);
            ASSERT_EQ(hit != nullptr, pixel == 0xff0000) << x << ", " << y;
            (hit ? hits : misses) += 1;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

} // namespace
} // namespace displaytest
