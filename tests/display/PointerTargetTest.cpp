#include "PointerFixtures.h"

#include "display/HitTest.h"
#include "display/RenderRoot.h"
#include "display/render/REdge.h"

#include <gtest/gtest.h>

#include <memory>

namespace displaytest {
namespace {

using display::ScriptObjectQueries;

TEST(PointerTarget, HigherDepthWinsAndEmptyStageHitsNothing)
{
    PointerStage s("place push 1 name \"low\" at 0 0\nplace push 2 name \"high\" at 200 0\n");
    EXPECT_EQ(s.at(5, 5), s.named("low"));
    EXPECT_EQ(s.at(15, 5), s.named("high")) << "the overlap belongs to the higher depth";
    EXPECT_EQ(s.at(25, 5), s.named("high"));
    EXPECT_EQ(s.at(5, 150), nullptr) << "beyond the touch radius";
    EXPECT_EQ(s.at(500, 5), nullptr) << "off the stage";
}

TEST(PointerTarget, MouseChildrenAndMouseEnabledOfScriptSprites)
{
    PointerStage s("place nest 1 name \"outer\" at 0 0\n");
    display::SObject* outer = s.named("outer");
    ASSERT_NE(outer, nullptr);
    display::SObject* inner = outer->firstChild;
    ASSERT_NE(inner, nullptr);
    s.script(inner);
    s.script(outer, ScriptObjectQueries::MouseEnabled);
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(5, 5), outer) << "mouseChildren clear: the sprite itself";

    s.queries.flags[outer] = ScriptObjectQueries::MouseChildren;
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(5, 5), inner) << "mouseEnabled clear, a child hit: the child";

    s.queries.flags[outer] = 0;
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(5, 5), nullptr);
}

TEST(PointerTarget, InvisibleMaskStillClipsHits)
{
    PointerStage s("place wide 1 name \"masked\" at 0 0\nplace box 2 name \"mask\" at 0 0\n");
    display::SObject* masked = s.named("masked");
    display::SObject* mask = s.named("mask");
    ASSERT_EQ(masked->setMask(mask), 1);
    mask->flags &= ~display::SObject::Visible;
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(5, 5), masked);
    EXPECT_EQ(s.at(50, 50), nullptr) << "inside the button, outside its mask";
}

TEST(PointerTarget, ScrolledContentIsATargetWhereItIsDrawnOnly)
{
    // The holder's box (20 px at (20, 20)) moved 10 px left by the scroll origin and cut to 5 x 20 px:
    // drawn at 10..30, shown at 20..25, over a wide button.
    PointerStage s("place wide 1 name \"under\" at 0 0\nplace nest 2 name \"outer\" at 400 400\n");
    display::SObject* outer = s.named("outer");
    display::SObject* inner = outer->firstChild;
    ASSERT_NE(inner, nullptr);
    s.script(outer);
    s.script(inner);
    outer->set3DLayer(std::make_unique<display::RenderRoot>(&s.list()));
    display::RenderRoot& root = *outer->layer();
    root.options.flags |= display::RenderRoot::ScrollRect;
    root.options.scrollX = 200;
    root.options.scrollWidth = 100;
    root.options.scrollHeight = 400;
    outer->modified(display::SObject::Changed);
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(22, 30), inner);
    EXPECT_EQ(s.at(27, 30), s.named("under")) << "drawn there but clipped away";
    EXPECT_EQ(s.at(37, 30), s.named("under")) << "where it would be unscrolled";
}

TEST(PointerTarget, AScriptButtonIsHitThroughItsHitTestStateObject)
{
    PointerStage s("place push 1 name \"button\" at 0 0\n", 10, true);
    display::SObject* button = s.named("button");
    // Off the tree: the 100 px square, where the button's records hold a 20 px one.
    display::SObject state;
    state.character = s.movie.findCharacter(2);
    state.kind = state.character->kind;
    state.flags = display::SObject::Visible;
    s.script(button);
    s.queries.hitTestStates[button] = &state;
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(50, 50), button);
    EXPECT_EQ(state.renderRoot, nullptr) << "the render root is only lent for the test";

    // Moved 100 px to the right, it is tested where it is now, not at its cached edges.
    state.matrix = display::MATRIX::translation(2000, 0, false);
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(150, 50), button);
    EXPECT_EQ(s.at(5, 5), nullptr) << "the button's own records no longer count";
}

TEST(PointerTarget, AnInteractiveClipLayerIsATargetAboveWhatItClips)
{
    PointerStage s("place holder 1 name \"layer\" at 0 0 clipdepth 3\nplace push 2 name \"clipped\" at 0 0\n"
                   "place push 4 name \"free\" at 2000 0\n");
    EXPECT_EQ(s.at(5, 5), s.named("clipped")) << "a plain clip layer is no target";
    s.script(s.named("layer"));
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(5, 5), s.named("layer"));
    EXPECT_EQ(s.at(105, 5), s.named("free")) << "the layer's bracket ends at its clip depth";
}

TEST(PointerTarget, EditTextInsideAScriptButtonGivesTheButton)
{
    PointerStage s("place push 1 name \"button\" at 0 0\n", 10, true);
    display::SObject* button = s.named("button");
    ASSERT_NE(button, nullptr);
    display::PlacementRecord record;
    record.flags = display::PlacementRecord::HasCharacter | display::PlacementRecord::HasMatrix | display::PlacementRecord::HasName;
    record.character = s.movie.findCharacter(8);
    record.depth = 5;
    record.name = "field";
    display::SObject* field = s.player.tree.placeObject(button, record);
    ASSERT_NE(field, nullptr);
    s.script(field);
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(5, 5), button);
}

TEST(PointerTarget, TouchPrefersASmallTargetInsideALargeOneNeverAnEqualNeighbour)
{
    // The dot (4 px) lies inside the wide button (100 px), at pixels 40..44.
    PointerStage s("place wide 1 name \"wide\" at 0 0\nplace dot 2 name \"dot\" at 800 800\n"
                   "place push 3 name \"left\" at 2400 0\nplace push 4 name \"right\" at 2800 0\n");
    EXPECT_EQ(s.at(42, 42), s.named("dot")) << "a direct hit on the dot";
    EXPECT_EQ(s.at(45, 42), s.named("dot")) << "a pixel beside it: the dot is 20+ times smaller and near";
    EXPECT_EQ(s.at(60, 60), s.named("wide")) << "too far from the dot";
    EXPECT_EQ(s.at(139, 5), s.named("left")) << "an equal neighbour never takes the touch";
}

TEST(PointerTarget, CachedUntilTheTreeChanges)
{
    PointerStage s("place push 1 name \"button\" at 0 0\n");
    display::SObject* button = s.named("button");
    EXPECT_EQ(s.at(5, 5), button);
    button->matrix.tx = 2000;
    EXPECT_EQ(s.at(5, 5), button) << "the cached answer while nothing was marked";
    button->modified(display::SObject::Changed);
    EXPECT_EQ(s.at(5, 5), nullptr);
    EXPECT_EQ(s.at(105, 5), button);
}

TEST(HitTestByEdges, TouchRadiusFindsNearbyEndpointsOnly)
{
    PointerStage s("place box 1 name \"box\" at 0 0\n");
    display::SObject* box = s.named("box");
    display::MATRIX device;
    ASSERT_TRUE(box->deviceMatrix(device));
    // The box is 80 device units wide; a 20-unit shape: scale it down to a quarter.
    box->matrix = display::MATRIX::scaleFixed(0x4000, 0x4000);
    box->modified(display::SObject::Changed);
    s.list().calc();
    ASSERT_TRUE(box->deviceMatrix(device));
    ASSERT_LE(box->deviceBounds.xmax - box->deviceBounds.xmin, 22);
    struct Case {
        int32_t x;
        bool found;
    };
    for (const Case c : {Case {20 + 50, true}, Case {20 + 200, false}}) {
        display::NearestPoint np({c.x, 10}, 80);
        EXPECT_FALSE(box->hitTestPoint(device, nullptr, {c.x, 10}, &np, false));
        EXPECT_EQ(np.bestDistance < 80, c.found) << c.x;
    }
    display::NearestPoint inside({10, 10}, 80);
    EXPECT_TRUE(box->hitTestPoint(device, nullptr, {10, 10}, &inside, false));
}

TEST(HitTestByEdges, ClipLayerSkipsItsBracketWhenThePointIsOutside)
{
    PointerStage s("place box 1 name \"clip\" at 0 0 clipdepth 3\nplace push 2 name \"clipped\" at 0 0\n"
                   "place push 3 name \"wider\" at 200 0\nplace push 4 name \"free\" at 400 0\n");
    // The clip covers pixels 0..20: the clipped buttons are hit only inside it.
    EXPECT_EQ(s.at(15, 5), s.named("wider"));
    EXPECT_EQ(s.at(25, 5), s.named("free"));
    s.named("free")->flags &= ~display::SObject::Visible;
    s.list().markNeedsCalc();
    EXPECT_EQ(s.at(25, 5), nullptr) << "outside the clip, its bracket is skipped";
}

TEST(HitTestByEdges, ButtonModeSpriteAndFirstGenerationHandlers)
{
    PointerStage s("place holder 1 name \"sprite\" at 0 0\nplace holder 2 name \"clip\" at 1000 0\n");
    display::SObject* sprite = s.named("sprite");
    display::SObject* clip = s.named("clip");
    s.script(sprite, ScriptObjectQueries::defaultFlags | ScriptObjectQueries::ButtonMode);
    s.queries.sprites[sprite] = true;
    EXPECT_TRUE(sprite->hasButtonHandlers()) << "button mode without handlers";
    s.queries.clipEvents[clip] = 0x10000 << 2; // enterFrame only (bit 18)
    EXPECT_FALSE(clip->hasButtonHandlers());
    s.queries.clipEvents[clip] = 0x400;
    EXPECT_TRUE(clip->hasButtonHandlers());
    EXPECT_EQ(s.at(55, 5), clip) << "a clip with mouse handlers is a pointer target";
}

TEST(HitTestByEdges, PlacedMouseHandlersMakeAFirstGenerationClipATargetWithoutAScriptSide)
{
    PointerStage s("place holder 1 name \"pressable\" at 0 0 clipaction 1024 8100\n"
                   "place holder 2 name \"ticking\" at 3000 0 clipaction 2 8100\n");
    s.player.tree.scriptQueries = nullptr;
    EXPECT_EQ(s.at(5, 5), s.named("pressable")) << "a placed press handler";
    EXPECT_EQ(s.at(155, 5), nullptr) << "an enterFrame handler alone makes no button";
}

TEST(HitTestByEdges, NearestEndpointSkipsThePointItself)
{
    display::REdge first = display::REdge::line(0, 0, 0, 10, nullptr, 0, 1);
    display::REdge second = display::REdge::line(3, 4, 9, 9, nullptr, 0, 1);
    first.next = &second;
    display::SPOINT out;
    ASSERT_TRUE(display::nearestEdgeEndpoint(&first, {0, 0}, out));
    EXPECT_EQ(out, (display::SPOINT {3, 4}));
    display::REdge lone = display::REdge::line(1, 1, 1, 1, nullptr, 0, 1);
    EXPECT_FALSE(display::nearestEdgeEndpoint(&lone, {1, 1}, out));
}

} // namespace
} // namespace displaytest
