#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"
#include "tests/render/soft/bitmapdata/FakeDrawAccess.h"
#include "tests/render/soft/layers/LayerStage.h"
#include "tests/display/DeepChain.h"

#include "display/DisplayList.h"
#include "display/NetStreamCore.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/StackHeadroom.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/geometry/StageLayer3DProjector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace displaytest {
namespace {

using display::SObject;
using display::SRECT;

struct DeepStage : LayerStage {
    DeepStage() : LayerStage(layerMovie(), 0, true) {}
    SObject* group() { return at(1); }
    int32_t draw(render::PlayerBitmapData& bitmap, SObject& object, const render::PlayerBitmapData::ObjectDraw& draw)
    {
        return bitmap.drawObject(object, list(), draw, access, nullptr, violation);
    }

    render::testing::BitmapDataFixture bitmaps;
    render::testing::FakeDrawAccess access;
    display::SecurityViolation violation;
};

// The node shows the stage's box shape, over the chain below it, which layers, masks and 3-D layers
// around it then hold.
void showBox(DeepStage& s, SObject* node)
{
    node->kind = display::SCharacter::Shape;
    node->character = s.at(2)->character;
    node->modified(SObject::Changed);
}

// What the top of a chain is made into, through the layer, mask and 3-D paths that walk its subtree.
struct Making {
    const char* what;
    void (*apply)(DeepStage&, SObject* top);
};

const Making makings[] = {
    {"a plain sprite", [](DeepStage&, SObject*) {}},
    {"a cached layer", [](DeepStage& s, SObject* top) { s.player.tree.setLegacyCacheAsBitmap(top, true); }},
    {"a filtered layer", [](DeepStage&, SObject* top) {
         std::vector<std::unique_ptr<render::PlayerFilter>> filters;
         filters.push_back(yellowGlowFilter());
         setFilters(top, std::move(filters));
     }},
    {"a scroll rectangle", [](DeepStage&, SObject* top) {
         top->set3DLayer(std::make_unique<display::RenderRoot>(top->displayList()));
         display::RenderRoot& root = *top->layer();
         root.options.flags |= display::RenderRoot::ScrollRect;
         root.options.scrollWidth = root.options.scrollHeight = 2000;
         top->modified(SObject::Changed);
     }},
    {"the mask of the box", [](DeepStage& s, SObject* top) { ASSERT_EQ(s.at(2)->setMask(top), 1); }},
    {"a 3-D layer", [](DeepStage& s, SObject* top) {
         s.list().rootMovie = &s.movie;
         s.player.projector = &render::StageLayer3DProjector::instance();
         top->make3DLayer();
         top->modified(SObject::Changed);
     }},
};

// A chain of sprites nested far deeper than the stack reaches, its top showing a box, shows on the stage
// as that one sprite does: the walks stop where the stack ends, the frame completes and what lies above
// is drawn.
TEST(DeepTree, TheStageDrawsWhatLiesAboveTheDepthItCanReach)
{
    for (const Making& making : makings) {
        SCOPED_TRACE(making.what);
        DeepStage shallow, deep;
        DeepChain one(shallow.group(), 1), chain(deep.group());
        showBox(shallow, one.top);
        showBox(deep, chain.top);
        making.apply(shallow, one.top);
        making.apply(deep, chain.top);
        const std::vector<uint32_t> expected = shallow.frame();
        EXPECT_EQ(deep.frame(), expected);
        deep.list().invalidateAll();
        EXPECT_EQ(deep.frame(), expected) << "drawn again";
    }
}

// Drawn into bitmap data, such a subtree is refused as too deep, the bitmap keeps its pixels and the stage
// draws as before; drawn again once the chain is gone, it is drawn.
TEST(DeepTree, DrawingADeepSubtreeIntoBitmapDataIsRefusedAndChangesNothing)
{
    for (const Making& making : makings) {
        SCOPED_TRACE(making.what);
        DeepStage s;
        const std::vector<uint32_t> stage = s.frame();
        render::PlayerBitmapData& bitmap = s.bitmaps.make(200, 200, true, 0x80FF0000);
        render::PlayerBitmapData::ObjectDraw draw;
        draw.matrix = s.group()->matrix;
        draw.clip = {0, 200, 0, 200};
        {
            DeepChain chain(s.group());
            showBox(s, chain.top);
            making.apply(s, chain.top);
            s.frame();
            EXPECT_EQ(s.draw(bitmap, *s.group(), draw), render::PlayerBitmapData::kNestedTooDeep);
            for (int32_t y = 0; y < 200; ++y)
                ASSERT_TRUE(std::all_of(bitmap.pixelRow(y), bitmap.pixelRow(y) + 200, [](uint32_t p) { return p == 0x80800000u; }));
        }
        s.list().invalidateAll();
        EXPECT_EQ(s.frame(), stage);
        EXPECT_EQ(s.draw(bitmap, *s.group(), draw), render::PlayerBitmapData::kDrawnOrEmpty);
    }
}

// A draw whose measuring walk got through can still stop deeper in, where rendering takes more stack than
// measuring. By then a cached box's rendering, drawn with the stage's pixels for the draw's, may have been
// blitted over the pass painted below it: the refused draw takes those pixels back.
TEST(DeepTree, ADrawStoppedAfterItsMeasureLeavesTheBitmapAsItWas)
{
    // The shortest chain whose draw the stack refuses.
    for (int32_t length = 500; length <= deepChainLength; length += length / 2) {
        SCOPED_TRACE(length);
        DeepStage s;
        SObject* box = childAtDepth(s.group(), 3);
        s.player.tree.setLegacyCacheAsBitmap(box, true);
        s.player.tree.removeObjectAtDepth(s.group(), 1, nullptr);
        DeepChain chain(s.group(), length);
        s.frame();
        render::PlayerBitmapData& bitmap = s.bitmaps.make(200, 200, true, 0x80FF0000);
        render::PlayerBitmapData::ObjectDraw draw;
        draw.matrix = s.group()->matrix;
        // The pixels the box's rendering covers on the stage.
        const display::RenderRoot& root = *box->layer();
        const int32_t x = root.surfaceOriginX / s.list().pixelScale(), y = root.surfaceOriginY / s.list().pixelScale();
        draw.clip = {x, x + root.filteredWidth, y, y + root.filteredHeight};
        const uint32_t refusals = display::StackHeadroom::refusals();
        s.group()->paintedSubtreeBounds(display::MATRIX());
        ASSERT_EQ(display::StackHeadroom::refusals(), refusals) << "the measure reaches the chain's end";
        const int32_t drawn = s.draw(bitmap, *s.group(), draw);
        if (drawn == render::PlayerBitmapData::kDrawnOrEmpty) {
            ASSERT_NE(bitmap.pixelRow(draw.clip.ymin + 15)[draw.clip.xmin + 15], 0x80800000u) << "drawn";
            continue;
        }
        EXPECT_EQ(drawn, render::PlayerBitmapData::kNestedTooDeep);
        for (int32_t y = 0; y < 200; ++y)
            ASSERT_TRUE(std::all_of(bitmap.pixelRow(y), bitmap.pixelRow(y) + 200, [](uint32_t p) { return p == 0x80800000u; })) << y;
        return;
    }
    FAIL() << "every chain was drawn";
}

// Setting z on the top of a chain whose bottom is 3-D asks the whole chain for the 3-D content below it.
TEST(DeepTree, ThreeDContentAtTheBottomOfAChainIsFoundFromItsTop)
{
    DeepStage s;
    s.list().rootMovie = &s.movie;
    s.player.projector = &render::StageLayer3DProjector::instance();
    DeepChain chain(s.group());
    SObject* bottom = chain.top;
    while (bottom->firstChild)
        bottom = bottom->firstChild;
    bottom->make3DLayer();
    ASSERT_EQ(chain.top->layers3DBelow, 1);
    chain.top->copy3DState(nullptr);
    EXPECT_FALSE(chain.top->has3DMatrix());
    EXPECT_TRUE(bottom->has3DMatrix());
}

// Which object a pointer search finds at each point of a grid: the stage's own objects by depth, the
// chain's top apart.
std::vector<int32_t> pointerTargets(DeepStage& s, const SObject* top, bool pointer)
{
    std::vector<int32_t> found;
    for (int32_t y = 0; y < 200; y += 4) {
        for (int32_t x = 0; x < 200; x += 4) {
            const SObject* o = pointer ? s.list().hitTestPointer({x, y}, 1) : s.list().objectUnderPoint({x, y});
            found.push_back(!o ? -1 : o == top ? -2 : o->depth);
        }
    }
    return found;
}

// Hit tests and pointer searches through such a chain find what they find through its top alone: they go
// no deeper than the stack lets them.
TEST(DeepTree, HitTestsFindWhatLiesAboveTheDepthTheyCanReach)
{
    for (const Making& making : makings) {
        SCOPED_TRACE(making.what);
        DeepStage shallow, deep;
        DeepChain one(shallow.group(), 1), chain(deep.group());
        showBox(shallow, one.top);
        showBox(deep, chain.top);
        making.apply(shallow, one.top);
        making.apply(deep, chain.top);
        shallow.frame();
        deep.frame();
        for (const bool pointer : {false, true}) {
            const std::vector<int32_t> expected = pointerTargets(shallow, one.top, pointer);
            ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](int32_t t) { return t != -1; }));
            EXPECT_EQ(pointerTargets(deep, chain.top, pointer), expected) << (pointer ? "pointer" : "under point");
        }
    }
}

// The drawing and the filtered layers of the last levels a walk enters fit in the stack it leaves them,
// on the stage and in a draw into bitmap data.
TEST(DeepTree, WorkAtTheDeepestLevelsReachedFitsInTheStackLeft)
{
    DeepStage s;
    const std::vector<uint32_t> before = s.frame();
    DeepChain chain(s.group());
    int32_t level = 0;
    for (SObject* node = chain.top; node; node = node->firstChild, ++level) {
        if (level % 50 == 0)
            showBox(s, node);
        if (level % 1000 == 500) {
            std::vector<std::unique_ptr<render::PlayerFilter>> filters;
            filters.push_back(blurFilter());
            setFilters(node, std::move(filters));
        }
    }
    EXPECT_NE(s.frame(), before);
    render::PlayerBitmapData::ObjectDraw draw;
    draw.clip = {0, 50, 0, 50};
    EXPECT_EQ(s.draw(s.bitmaps.make(50, 50, true, 0), *chain.top, draw), render::PlayerBitmapData::kNestedTooDeep);
}

} // namespace
} // namespace displaytest
