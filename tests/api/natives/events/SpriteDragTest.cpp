#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"

#include "PlayerApiFixtureBlock.h"
#include "SquareFill.h"

#include "display/DisplayList.h"
#include "display/PointerInput.h"
#include "display/SObject.h"
#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Script sprites on the player's stage, dragged by pointer moves as the view delivers them.
class SpriteDragTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        player->adoptQvmCore(core);
        list = &player->movieContent().mainList();
        stage = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
        stage->bindNode(list->root());
        stageRoot = std::make_unique<gc::GCRoot>(collector, &stage, sizeof stage);
    }
    void TearDown() override
    {
        stage->unbindNode();
        stageRoot.reset();
        leaveMovieCode();
        player->adoptQvmCore(nullptr);
        core = nullptr;
        SystemNativesTest::TearDown();
    }

    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom get(DisplayObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    double numberOf(DisplayObject* object, const char* name) { return core->atomToNumber(get(object, name)); }
    vm::Atom invoke(DisplayObject* object, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    vm::Atom rectangle(double x, double y, double width, double height)
    {
        return construct(Block::ClassId::Rectangle, {number(x), number(y), number(width), number(height)});
    }
    // A sprite on the stage at (x, y) pixels, filled over its first size × size pixels.
    DisplayObject* sprite(double x, double y, int32_t size)
    {
        auto* made = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
        invoke(stage, "addChild", {made->toAtom()});
        toplevel->setPublicProperty(made->toAtom(), text("x"), number(x));
        toplevel->setPublicProperty(made->toAtom(), text("y"), number(y));
        fillSquare(made->node(), size, 0x336699);
        return made;
    }
    // The pointer moves to a view point; the drag follows as the view has it follow.
    void moveTo(int32_t x, int32_t y)
    {
        player->dispatchMouseEvent(list, display::PointerInput::Move, x, y, -1, nullptr);
        if (player->pointerInput()->drag.target) {
            display::SPOINT point {x * list->pixelScale(), y * list->pixelScale()};
            player->doDrag(point);
        }
    }
    struct Pixels {
        double x;
        double y;
    };
    // The stage point (pixels) of a view point.
    Pixels stagePixels(int32_t x, int32_t y)
    {
        display::MATRIX toStage;
        EXPECT_TRUE(list->stageMatrix().invert(toStage, false));
        const display::SPOINT twips = toStage.transformPoint({x * list->pixelScale(), y * list->pixelScale()});
        return {twips.x / 20.0, twips.y / 20.0};
    }

    display::DisplayList* list = nullptr;
    DisplayObject* stage = nullptr;
    std::unique_ptr<gc::GCRoot> stageRoot;
};

TEST_F(SpriteDragTest, TheSpriteKeepsItsOffsetToThePointerOrCentresOnIt)
{
    for (const bool lockCenter : {false, true}) {
        DisplayObject* item = sprite(100, 100, 20);
        moveTo(105, 105);
        invoke(item, "startDrag", {lockCenter ? vm::kTrueAtom : vm::kFalseAtom});
        moveTo(125, 115);
        // Within a twip: pointer positions are whole device units.
        const Pixels from = stagePixels(105, 105), to = stagePixels(125, 115);
        if (lockCenter) {
            EXPECT_NEAR(numberOf(item, "x"), to.x, 0.05);
            EXPECT_NEAR(numberOf(item, "y"), to.y, 0.05);
        } else {
            EXPECT_NEAR(numberOf(item, "x"), 100 + to.x - from.x, 0.05);
            EXPECT_NEAR(numberOf(item, "y"), 100 + to.y - from.y, 0.05);
        }
        invoke(item, "stopDrag", {});
        moveTo(300, 300);
        EXPECT_NE(numberOf(item, "x"), stagePixels(300, 300).x) << "stopped: the pointer no longer moves it";
        invoke(stage, "removeChild", {item->toAtom()});
    }
}

TEST_F(SpriteDragTest, BoundsAreTruncatedPixelsThatHoldTheSpriteAndThePointerAtTheEdge)
{
    DisplayObject* item = sprite(20, 20, 10);
    moveTo(0, 0);
    // Edges 10.7, 20.2, 41.2 and 25.2 truncate to 10, 20, 41 and 25.
    invoke(item, "startDrag", {vm::kFalseAtom, rectangle(10.7, 20.2, 30.5, 5)});
    display::PointerInput& pointer = *player->pointerInput();
    EXPECT_EQ(pointer.drag.bounds, (display::SRECT {200, 820, 400, 500}));

    moveTo(500, 500);
    EXPECT_EQ(numberOf(item, "x"), 41);
    EXPECT_EQ(numberOf(item, "y"), 25);
    // The pointer written back sits where the sprite stopped: moving back moves it at once.
    const display::SPOINT heldAt = pointer.drag.offset;
    display::SPOINT back {heldAt.x - 2 * list->pixelScale(), heldAt.y};
    player->doDrag(back);
    EXPECT_LT(numberOf(item, "x"), 41);

    invoke(item, "startDrag", {vm::kFalseAtom, vm::kNullObjectAtom});
    EXPECT_TRUE(pointer.drag.bounds.isEmpty()) << "null bounds: none";
    invoke(item, "stopDrag", {});
}

TEST_F(SpriteDragTest, TheDropTargetIsTheSpriteUnderneathAndOutlivesTheDrag)
{
    DisplayObject* slot = sprite(200, 0, 50);
    DisplayObject* item = sprite(0, 0, 20);
    EXPECT_EQ(get(item, "dropTarget"), vm::kNullObjectAtom);
    moveTo(5, 5);
    invoke(item, "startDrag", {vm::kTrueAtom});
    moveTo(6, 6);
    EXPECT_EQ(get(item, "dropTarget"), vm::kNullObjectAtom) << "nothing is its own drop target";

    // Over the slot, in view pixels through the stage matrix.
    display::MATRIX toView = list->stageMatrix();
    const display::SPOINT slotCentre = toView.transformPoint({225 * 20, 25 * 20});
    moveTo(slotCentre.x / list->pixelScale(), slotCentre.y / list->pixelScale());
    EXPECT_EQ(get(item, "dropTarget"), slot->toAtom());
    invoke(item, "stopDrag", {});
    EXPECT_EQ(get(item, "dropTarget"), slot->toAtom()) << "read after the drag ends";
    EXPECT_EQ(get(slot, "dropTarget"), vm::kNullObjectAtom);
}

} // namespace
} // namespace api::testing
