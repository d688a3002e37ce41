#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"

#include <gtest/gtest.h>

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
    SObject* child(int32_t depth)
    {
        for (SObject* child = group()->firstChild; child; child = child->nextSibling) {
            if (child->depth == depth)
                return child;
        }
        return nullptr;
    }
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
        // From version 12 the cells follow the children's placed bounds, and so what the others draw.
        {"a child moved", [](HalfSizeStage& s) { moveObjectBy(s.child(3), 300, 200); }},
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
    }
}

} // namespace
} // namespace displaytest
