#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/DisplayEventRouter.h"
#include "api/natives/system/NativeApplicationObject.h"

#include "PlayerApiFixtureBlock.h"
#include "SquareFill.h"

#include "display/DisplayList.h"
#include "display/PointerInput.h"
#include "display/SObject.h"
#include "gc/GCRoot.h"
#include "platform/host/core/Clock.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The player with its script core: the display tree's and pointer input's events go through the
// script API services to the script objects of the nodes.
class DisplayEventPathTest : public SystemNativesTest {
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
        held = std::make_unique<vm::HeldAtoms>(collector);
    }
    void TearDown() override
    {
        held.reset();
        stage->unbindNode();
        stageRoot.reset();
        leaveMovieCode();
        // The player owns the core now and deletes it.
        player->adoptQvmCore(nullptr);
        core = nullptr;
        SystemNativesTest::TearDown();
    }
    void listen(DisplayObject* object, const char* type)
    {
        object->addEventListener(text(type), scriptFunction([this](int32_t argc, vm::Atom* argv) {
                                     if (argc < 1)
                                         return;
                                     // Held where the collector looks: the event outlives the dispatch.
                                     held->push_back(argv[1]);
                                     heard.push_back(argv[1]);
                                 }),
                                 false, 0, false);
    }
    std::string printedType(vm::Atom event)
    {
        const std::string text = textOf(toplevel->callValue(toplevel->getPublicProperty(event, this->text("toString")), 0, &event));
        return text.substr(0, text.find(' '));
    }
    vm::Atom property(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    // A 50-pixel sprite on the stage at (100, 100) pixels.
    DisplayObject* child()
    {
        auto* made = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
        vm::Atom argv[2] = {stage->toAtom(), made->toAtom()};
        toplevel->callValue(property(stage->toAtom(), "addChild"), 1, argv);
        toplevel->setPublicProperty(made->toAtom(), text("x"), core->intToAtom(100));
        toplevel->setPublicProperty(made->toAtom(), text("y"), core->intToAtom(100));
        fillSquare(made->node(), 50, 0x336699);
        return made;
    }
    // "type relatedObject" of each event heard, with "self", "stage" or "null" for the object.
    std::vector<std::string> relations(DisplayObject* self)
    {
        std::vector<std::string> out;
        for (vm::Atom event : heard) {
            const vm::Atom related = property(event, "relatedObject");
            const char* name = related == self->toAtom() ? "self" : related == stage->toAtom() ? "stage" : "null";
            out.push_back(textOf(property(event, "type")) + " " + name);
        }
        return out;
    }

    display::DisplayList* list = nullptr;
    // The fixture lives outside the collector's sight.
    DisplayObject* stage = nullptr;
    std::unique_ptr<gc::GCRoot> stageRoot;
    std::vector<vm::Atom> heard;
    std::unique_ptr<vm::HeldAtoms> held;
};

TEST_F(DisplayEventPathTest, APressAndReleaseReachListenersAsMouseEventsAtThePointer)
{
    for (const char* type : {"mouseDown", "mouseUp", "click"})
        listen(stage, type);
    player->dispatchMouseEvent(list, display::PointerInput::Down, 30, 40, -1, nullptr);
    player->dispatchMouseEvent(list, display::PointerInput::Up, 30, 40, -1, nullptr);
    ASSERT_EQ(heard.size(), 3u);
    std::vector<std::string> types;
    for (vm::Atom event : heard)
        types.push_back(printedType(event) + " " + textOf(toplevel->getPublicProperty(event, text("type"))));
    EXPECT_EQ(types, (std::vector<std::string> {"[MouseEvent mouseDown", "[MouseEvent mouseUp", "[MouseEvent click"}));

    // The stage node is untransformed: its own point is the pointer's stage point.
    display::MATRIX toStage;
    ASSERT_TRUE(list->stageMatrix().invert(toStage, false));
    const display::SPOINT expected = toStage.transformPoint({30 * list->pixelScale(), 40 * list->pixelScale()});
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(heard[2], text("localX"))), expected.x / 20.0);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(heard[2], text("localY"))), expected.y / 20.0);
}

TEST_F(DisplayEventPathTest, TreeEventsArePlainEventsAndNeedAScriptCore)
{
    listen(stage, "added");
    player->movieContent().dispatchEvent(list->root(), "added", true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(printedType(heard[0]), "[Event");
    EXPECT_TRUE(player->movieContent().hasStageListeners(list->root()));

    EXPECT_FALSE(player->movieContent().hasStageListeners(node("plain")));
}

TEST_F(DisplayEventPathTest, MovesBetweenObjectsNameTheOtherOneAndCountsAndTouchPointsArrive)
{
    // A 400-pixel stage shown one to one: pointer pixels are stage pixels.
    list->layoutStage({0, 8000, 0, 8000}, {0, 400, 0, 400}, 2, display::DisplayList::ShowAll);
    DisplayObject* item = child();
    for (const char* type : {"mouseOut", "rollOut", "rollOver", "mouseOver"}) {
        listen(stage, type);
        listen(item, type);
    }
    player->dispatchMouseEvent(list, display::PointerInput::Move, 10, 10, -1, nullptr);
    for (vm::Atom event : heard)
        static_cast<vm::VMObject*>(vm::atomPointer(event))->decrementRef();
    heard.clear();
    player->dispatchMouseEvent(list, display::PointerInput::Move, 110, 110, -1, nullptr);
    // The stage hears the item's mouseOver a second time as it bubbles.
    EXPECT_EQ(relations(item), (std::vector<std::string> {"mouseOut self", "rollOver stage", "mouseOver stage", "mouseOver stage"}));
    for (vm::Atom event : heard)
        static_cast<vm::VMObject*>(vm::atomPointer(event))->decrementRef();
    heard.clear();

    toplevel->setPublicProperty(item->toAtom(), text("doubleClickEnabled"), vm::kTrueAtom);
    listen(item, "doubleClick");
    for (int i = 0; i < 2; ++i) {
        player->dispatchMouseEvent(list, display::PointerInput::Down, 110, 110, -1, nullptr);
        player->dispatchMouseEvent(list, display::PointerInput::Up, 110, 110, -1, nullptr);
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(core->atomToNumber(property(heard[0], "clickCount")), 2);

    listen(item, "touchBegin");
    player->dispatchTouchEvent(list, 7, true, 110, 110, display::PointerInput::PhaseBegin, nullptr);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(printedType(heard[1]), "[TouchEvent");
    EXPECT_EQ(core->atomToNumber(property(heard[1], "touchPointID")), 7);
    EXPECT_EQ(property(heard[1], "isPrimaryTouchPoint"), vm::kTrueAtom);
}

TEST_F(DisplayEventPathTest, GesturesArriveAsTheirOwnClassesWithPhaseAndTransformAtTheTargetsPoint)
{
    list->layoutStage({0, 8000, 0, 8000}, {0, 400, 0, 400}, 2, display::DisplayList::ShowAll);
    DisplayObject* item = child();
    listen(item, "gestureZoom");
    listen(stage, "gestureTwoFingerTap");
    const struct {
        uint32_t phase;
        double scale;
    } zoom[] = {{2, 1}, {1, 1.5}, {4, 2}};
    for (const auto& step : zoom) {
        display::GestureDetail gesture;
        gesture.phases = step.phase;
        gesture.transform = true;
        gesture.scaleX = gesture.scaleY = step.scale;
        gesture.rotation = 30;
        // Begin finds the target; the rest keep it though they report another point.
        player->dispatchGestureEvent(list, "gestureZoom", step.phase == 2 ? 110 : 300, 120, step.phase != 2, gesture, nullptr);
    }
    display::GestureDetail tap;
    tap.phases = 8;
    player->dispatchGestureEvent(list, "gestureTwoFingerTap", 10, 20, false, tap, nullptr);

    ASSERT_EQ(heard.size(), 4u);
    std::vector<std::string> seen;
    for (vm::Atom event : heard) {
        seen.push_back(printedType(event) + " " + textOf(property(event, "phase")));
        if (event != heard.back())
            seen.back() += " " + textOf(property(event, "scaleX")) + " " + textOf(property(event, "rotation"));
    }
    EXPECT_EQ(seen, (std::vector<std::string> {"[TransformGestureEvent begin 1 30", "[TransformGestureEvent update 1.5 30",
                                                "[TransformGestureEvent end 2 30", "[GestureEvent all"}));
    EXPECT_EQ(core->atomToNumber(property(heard[0], "localX")), 10);
    EXPECT_EQ(core->atomToNumber(property(heard[0], "localY")), 20);
    EXPECT_EQ(core->atomToNumber(property(heard[3], "localX")), 10);
    EXPECT_EQ(core->atomToNumber(property(heard[3], "localY")), 20);
}

// Each kind of user input stamps the application's last-input time as its event goes out, and
// once it went out sets the caller's handled byte and drops the render request of
// updateAfterEvent. Input nobody hears is not booked.
TEST_F(DisplayEventPathTest, UserInputIsBookedWhenItsEventGoesOut)
{
    list->layoutStage({0, 8000, 0, 8000}, {0, 400, 0, 400}, 2, display::DisplayList::ShowAll);
    DisplayObject* item = child();
    vm::ClassClosure* applicationClass = toplevel->playerClass(int32_t(Block::ClassId::NativeApplication));
    auto* application = static_cast<NativeApplicationObject*>(vm::atomPointer(property(applicationClass->toAtom(), "nativeApplication")));
    ASSERT_EQ(core->applicationObject(), application);
    display::GestureDetail pan;
    pan.phases = 2;
    int32_t touchPoint = 0;
    struct Case {
        const char* type;
        std::function<void(bool* handled)> send;
    };
    const Case cases[] = {
        {"mouseDown", [&](bool* handled) { player->dispatchMouseEvent(list, display::PointerInput::Down, 110, 110, -1, handled); }},
        {"touchBegin",
         [&](bool* handled) { player->dispatchTouchEvent(list, ++touchPoint, true, 110, 110, display::PointerInput::PhaseBegin, handled); }},
        {"gesturePan", [&](bool* handled) { player->dispatchGestureEvent(list, "gesturePan", 110, 110, false, pan, handled); }},
        // Keys come with no handled byte. (The application object itself always hears "keyDown".)
        {"keyUp", [&](bool*) { player->movieContent().dispatchKeyboardEvent(item->node(), "keyUp", false, 97, 65, 0); }},
    };
    const auto wallSeconds = [] { return double(platform::host::Clock::current().wallNanoseconds()) / 1e9; };
    for (const Case& c : cases) {
        application->lastInputSeconds = 0;
        bool handled = false;
        c.send(&handled);
        EXPECT_FALSE(handled) << c.type;
        EXPECT_EQ(application->lastInputSeconds, 0) << c.type;

        bool renderAsked = false;
        item->addEventListener(text(c.type), scriptFunction([&](int32_t, vm::Atom* argv) {
                                   toplevel->callValue(property(argv[1], "updateAfterEvent"), 0, argv + 1);
                                   renderAsked = player->updateAfterEventRequested;
                               }),
                               false, 0, false);
        const double before = wallSeconds();
        c.send(&handled);
        EXPECT_TRUE(renderAsked) << c.type;
        EXPECT_FALSE(player->updateAfterEventRequested) << c.type;
        EXPECT_EQ(handled, std::string(c.type) != "keyUp") << c.type;
        EXPECT_GE(application->lastInputSeconds, before - 0.001) << c.type;
        EXPECT_LE(application->lastInputSeconds, wallSeconds()) << c.type;
        EXPECT_EQ(player->inputHandled, nullptr) << c.type;
    }
}

} // namespace
} // namespace api::testing
