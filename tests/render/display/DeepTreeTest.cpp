#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace displaytest {
namespace {

using display::MATRIX;
using display::SObject;

// Far deeper than any thread's stack lets a walk recurse, sanitizers or not.
constexpr int32_t chainDepth = 100000;

// Empty sprites nested chainDepth deep in front of the parent's children, as a script's addChild loop
// leaves them, linked by hand as building it through the tree's checks would take quadratic time. The
// chain takes itself apart without recursing.
struct Chain {
    SObject* parent;
    SObject* top = nullptr;

    explicit Chain(SObject* parent) : parent(parent)
    {
        SObject* above = parent;
        for (int32_t i = 0; i < chainDepth; ++i) {
            auto* node = new SObject;
            node->kind = display::SCharacter::Sprite;
            node->flags = SObject::Visible;
            node->parent = above;
            node->renderRoot = above->renderRoot;
            if (above == parent)
                node->nextSibling = std::exchange(parent->firstChild, node);
            else
                above->firstChild = node;
            above = node;
        }
        top = parent->firstChild;
        parent->invalidateChildIndex();
        top->modified(SObject::Changed);
    }
    ~Chain()
    {
        parent->firstChild = top->nextSibling;
        parent->invalidateChildIndex();
        parent->modified(SObject::Changed);
        for (SObject* node = top; node;)
            delete std::exchange(node, node->firstChild);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
};

struct DeepStage : LayerStage {
    DeepStage() : LayerStage(layerMovie(), 0, true) {}
    SObject* group() { return at(1); }

    render::testing::BitmapDataFixture bitmaps;
};

TEST(DeepTree, TheStageDrawsWhatLiesAboveTheDepthItCanReach)
{
    DeepStage s;
    const std::vector<uint32_t> before = s.frame();
    {
        Chain chain(s.group());
        s.list().invalidateAll();
        EXPECT_EQ(s.frame(), before);
    }
    s.list().invalidateAll();
    EXPECT_EQ(s.frame(), before);
}

TEST(DeepTree, DrawingADeepSubtreeIntoBitmapDataIsRefusedAndChangesNothing)
{
    DeepStage s;
    const std::vector<uint32_t> stage = s.frame();
    render::PlayerBitmapData& bitmap = s.bitmaps.make(200, 200, true, 0x80FF0000);
    render::PlayerBitmapData::ObjectDraw draw;
    draw.matrix = s.group()->matrix;
    draw.clip = {0, 200, 0, 200};
    {
        Chain chain(s.group());
        EXPECT_EQ(bitmap.drawObject(*s.group(), s.list(), draw), render::PlayerBitmapData::nestedTooDeep);
        for (int32_t y = 0; y < 200; ++y)
            ASSERT_TRUE(std::all_of(bitmap.pixelRow(y), bitmap.pixelRow(y) + 200, [](uint32_t p) { return p == 0x80800000u; }));
        s.list().invalidateAll();
        EXPECT_EQ(s.frame(), stage);
    }
    EXPECT_EQ(bitmap.drawObject(*s.group(), s.list(), draw), render::PlayerBitmapData::drawnOrEmpty);
}

} // namespace
} // namespace displaytest
