#include "PointerFixtures.h"

#include "display/PointerInput.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

using display::PointerInput;
using display::SPOINT;

// The fixture stage has 4 device units a pixel, one device unit is 5 twips.
struct DragStage : PointerStage {
    explicit DragStage(const std::string& placements) : PointerStage(placements) {}

    PointerInput& input() { return player.tree.pointer; }
    SPOINT position(const char* name) { return {named(name)->matrix.tx, named(name)->matrix.ty}; }
    // The pointer moves to a view pixel, and the drag follows it.
    SPOINT moveTo(int x, int y)
    {
        input().mouseEvent(list(), PointerInput::Move, x, y, -1, 0);
        SPOINT p {x * 4, y * 4};
        input().doDrag(p);
        return p;
    }
};

TEST(PointerDrag, BoundsArePixelsOrderedIntoTwips)
{
    DragStage s("place box 1 name \"b\" at 0 0\n");
    s.input().startDrag(s.named("b"), false, true, 10, 20, 30, 5);
    EXPECT_EQ(s.input().drag.bounds.xmin, 200);
    EXPECT_EQ(s.input().drag.bounds.xmax, 600);
    EXPECT_EQ(s.input().drag.bounds.ymin, 100);
    EXPECT_EQ(s.input().drag.bounds.ymax, 400);
    s.input().startDrag(s.named("b"), false, false, 10, 20, 30, 5);
    EXPECT_TRUE(s.input().drag.bounds.isEmpty());
}

TEST(PointerDrag, TheObjectKeepsItsOffsetOrPutsItsCentreUnderThePointer)
{
    for (bool lockCenter : {false, true}) {
        DragStage s("place box 1 name \"b\" at 100 100\n");
        s.moveTo(10, 10);
        s.input().startDrag(s.named("b"), lockCenter, false, 0, 0, 0, 0);
        EXPECT_EQ(s.moveTo(20, 15), (SPOINT {80, 60})) << "no bounds: the pointer is left alone";
        const SPOINT expected = lockCenter ? SPOINT {400, 300} : SPOINT {100 + 200, 100 + 100};
        EXPECT_EQ(s.position("b"), expected) << lockCenter;
        EXPECT_TRUE(s.named("b")->flags & display::SObject::ScriptOwnedTransform);
    }
}

TEST(PointerDrag, BoundsStopTheObjectAndThePointerIsWrittenBack)
{
    DragStage s("place box 1 name \"b\" at 0 0\n");
    s.moveTo(10, 10);
    s.input().startDrag(s.named("b"), false, true, 0, 0, 10, 10);
    // 40 pixels right is 800 twips; the bounds allow 200, which is 10 pixels of pointer.
    EXPECT_EQ(s.moveTo(50, 10), (SPOINT {80, 40}));
    EXPECT_EQ(s.position("b"), (SPOINT {200, 0}));
    // Back by 2 pixels from the pointer written back: the object moves at once.
    SPOINT back {72, 40};
    s.input().doDrag(back);
    EXPECT_EQ(s.position("b"), (SPOINT {160, 0}));

    s.input().startDrag(s.named("b"), true, true, 0, 0, 10, 10);
    EXPECT_EQ(s.moveTo(100, 5), (SPOINT {40, 20})) << "lock-centre: the pointer goes to the clamped registration point";
    EXPECT_EQ(s.position("b"), (SPOINT {200, 100}));
}

TEST(PointerDrag, NothingIsItsOwnDropTarget)
{
    DragStage s("place big 1 name \"under\" at 0 0\nplace box 2 name \"b\" at 0 0\n");
    s.script(s.named("under"));
    s.script(s.named("b"));
    s.moveTo(5, 5);
    s.input().startDrag(s.named("b"), false, false, 0, 0, 0, 0);
    s.moveTo(6, 6);
    EXPECT_EQ(s.input().scriptDropTarget(s.named("b")), s.named("under"));
    EXPECT_TRUE(s.named("b")->flags & display::SObject::Visible) << "the dragged object shows again";
    s.moveTo(150, 150);
    EXPECT_EQ(s.input().scriptDropTarget(s.named("b")), nullptr) << "over nothing but itself";
    s.input().stopDrag();
    EXPECT_EQ(s.input().drag.target, nullptr);
}

TEST(PointerDrag, TouchDragsLeaveTheMouseDragAlone)
{
    DragStage s("place box 1 name \"a\" at 0 0\nplace box 2 name \"b\" at 2000 2000\n");
    s.moveTo(1, 1);
    s.input().startDrag(s.named("a"), false, false, 0, 0, 0, 0);
    SPOINT p {400, 400};
    EXPECT_FALSE(s.input().doTouchDrag(3, p)) << "no such touch point";

    PointerInput::TouchRecord touch;
    touch.id = 3;
    touch.x = 105;
    touch.y = 105;
    touch.phase = PointerInput::PhaseBegin;
    s.input().touchEvent(s.list(), touch);
    EXPECT_TRUE(s.input().startTouchDrag(3, s.named("b"), false, false, 0, 0, 0, 0));
    p = {110 * 4, 105 * 4};
    EXPECT_TRUE(s.input().doTouchDrag(3, p));
    EXPECT_EQ(s.position("b"), (SPOINT {2100, 2000}));
    EXPECT_EQ(s.input().drag.target, s.named("a"));
    EXPECT_EQ(s.input().drag.offset, (SPOINT {4, 4}));
    EXPECT_EQ(s.input().mousePosition, (SPOINT {4, 4}));
    s.input().stopTouchDrag(3);
    EXPECT_FALSE(s.input().doTouchDrag(3, p));
}

TEST(PointerDrag, ARemovedObjectEndsItsDrag)
{
    DragStage s("place box 1 name \"b\" at 0 0\n");
    s.input().startDrag(s.named("b"), false, false, 0, 0, 0, 0);
    s.player.tree.removeObjectAtDepth(s.root(), 1, nullptr);
    EXPECT_EQ(s.input().drag.target, nullptr);
    SPOINT p {10, 10};
    s.input().doDrag(p);
}

TEST(PointerDrag, StagePointsMapIntoTheObjectAndBack)
{
    DragStage s("place nest 1 name \"n\" at 1000 500\n");
    display::SObject* inner = s.named("n")->firstChild;
    inner->matrix.tx = 100;
    SPOINT p {220, 100};
    PointerInput::globalToLocal(*inner, p, true);
    EXPECT_EQ(p, (SPOINT {1100 - 1000 - 100, 500 - 500}));
    PointerInput::localToGlobal(*inner, p, true);
    EXPECT_EQ(p, (SPOINT {220, 100}));
    PointerInput::localToGlobal(*inner, p, false);
    EXPECT_EQ(p, (SPOINT {220 + 1100, 100 + 500}));
}

} // namespace
} // namespace displaytest
