#include "tests/api/natives/events/EventClassFixture.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/GestureEventObject.h"
#include "api/natives/events/MouseEventObject.h"
#include "api/natives/events/TouchEventObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/Geometry.h"
#include "display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class InputEventClassesTest : public EventClassTest {
protected:
    void SetUp() override
    {
        EventClassTest::SetUp();
        enterMovieCode();
    }
    double number(vm::Atom object, const char* name) { return core->atomToNumber(get(object, name)); }
    vm::ByteArrayObject* newBytes()
    {
        return static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray();
    }
    // A sprite whose parent stands 10 pixels right and 20 down.
    DisplayObject* shiftedSprite()
    {
        display::SObject* parent = node("parent");
        parent->matrix = display::MATRIX::translation(200, 400, false);
        auto* sprite = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
        sprite->bindNode(node("sprite", parent));
        return sprite;
    }
};

// Each class built from a type alone and from every argument; the clone is built in constructor
// order and so prints the same.
TEST_F(InputEventClassesTest, TextsDefaultsAndClonesOfEveryInputClass)
{
    const vm::Atom t = vm::kTrueAtom;
    const vm::Atom f = vm::kFalseAtom;
    expectTextsAndClones("go", {
        {Block::ClassId::MouseEvent, {f, t, num(3.5), num(4), vm::kNullObjectAtom, t, f, t, t, vm::integerAtom(-3), f, t, vm::integerAtom(2)},
         "[MouseEvent type=\"go\" bubbles=true cancelable=false eventPhase=2 localX=NaN localY=NaN stageX=NaN stageY=NaN relatedObject=null "
         "ctrlKey=false altKey=false shiftKey=false buttonDown=false delta=0 commandKey=false controlKey=false clickCount=0]",
         "[MouseEvent type=\"go\" bubbles=false cancelable=true eventPhase=2 localX=3.5 localY=4 stageX=0 stageY=0 relatedObject=null "
         "ctrlKey=true altKey=false shiftKey=true buttonDown=true delta=-3 commandKey=false controlKey=true clickCount=2]"},
        {Block::ClassId::KeyboardEvent, {f, f, vm::integerAtom(97), vm::integerAtom(65), vm::integerAtom(3), t, f, t, f, t},
         "[KeyboardEvent type=\"go\" bubbles=true cancelable=false eventPhase=2 charCode=0 keyCode=0 keyLocation=0 ctrlKey=false altKey=false "
         "shiftKey=false controlKey=false commandKey=false]",
         "[KeyboardEvent type=\"go\" bubbles=false cancelable=false eventPhase=2 charCode=97 keyCode=65 keyLocation=3 ctrlKey=true altKey=false "
         "shiftKey=true controlKey=false commandKey=true]"},
        {Block::ClassId::FocusEvent, {t, f, vm::kNullObjectAtom, t, vm::integerAtom(9), str("top")},
         "[FocusEvent type=\"go\" bubbles=true cancelable=false eventPhase=2 relatedObject=null shiftKey=false keyCode=0 direction=\"none\"]",
         "[FocusEvent type=\"go\" bubbles=true cancelable=false eventPhase=2 relatedObject=null shiftKey=true keyCode=9 direction=\"top\"]"},
        {Block::ClassId::TouchEvent,
         {t, f, vm::integerAtom(7), t, num(1.5), num(2.5), num(3), num(4), num(0.5), vm::kNullObjectAtom, f, t, f, t, f, num(99), str("pen"),
          vm::kNullObjectAtom, t},
         "[TouchEvent type=\"go\" bubbles=true cancelable=false eventPhase=2 touchPointID=0 isPrimaryTouchPoint=false localX=NaN localY=NaN "
         "stageX=NaN stageY=NaN sizeX=NaN sizeY=NaN pressure=NaN relatedObject=null ctrlKey=false altKey=false shiftKey=false commandKey=false "
         "controlKey=false timestamp=NaN touchIntent=\"unknown\" isTouchPointCanceled=false]",
         "[TouchEvent type=\"go\" bubbles=true cancelable=false eventPhase=2 touchPointID=7 isPrimaryTouchPoint=true localX=1.5 localY=2.5 "
         "stageX=0 stageY=0 sizeX=3 sizeY=4 pressure=0.5 relatedObject=null ctrlKey=false altKey=true shiftKey=false commandKey=true "
         "controlKey=false timestamp=99 touchIntent=\"pen\" isTouchPointCanceled=true]"},
        {Block::ClassId::GestureEvent, {t, f, str("begin"), num(5), num(6), t, f, f, t, f},
         "[GestureEvent type=\"go\" bubbles=true cancelable=false phase=null localX=0 localY=0 stageX=0 stageY=0 ctrlKey=false altKey=false "
         "shiftKey=false commandKey=false controlKey=false]",
         "[GestureEvent type=\"go\" bubbles=true cancelable=false phase=\"begin\" localX=5 localY=6 stageX=0 stageY=0 ctrlKey=true altKey=false "
         "shiftKey=false commandKey=true controlKey=false]"},
        {Block::ClassId::TransformGestureEvent, {t, f, str("update"), num(1), num(2), num(1.5), num(0.5), num(90), num(3), num(-4), f, t, f, f, t},
         "[TransformGestureEvent type=\"go\" bubbles=true cancelable=false phase=null localX=0 localY=0 stageX=0 stageY=0 scaleX=1 scaleY=1 "
         "rotation=0 offsetX=0 offsetY=0 ctrlKey=false altKey=false shiftKey=false commandKey=false controlKey=false]",
         "[TransformGestureEvent type=\"go\" bubbles=true cancelable=false phase=\"update\" localX=1 localY=2 stageX=0 stageY=0 scaleX=1.5 "
         "scaleY=0.5 rotation=90 offsetX=3 offsetY=-4 ctrlKey=false altKey=true shiftKey=false commandKey=false controlKey=true]"},
        {Block::ClassId::PressAndTapGestureEvent, {f, f, str("all"), num(1), num(2), num(3), num(4), t, t, t, f, f},
         "[PressAndTapGestureEvent type=\"go\" bubbles=true cancelable=false phase=null localX=0 localY=0 tapLocalX=0 tapLocalY=0 "
         "ctrlKey=false altKey=false shiftKey=false commandKey=false controlKey=false]",
         "[PressAndTapGestureEvent type=\"go\" bubbles=false cancelable=false phase=\"all\" localX=1 localY=2 tapLocalX=3 tapLocalY=4 "
         "ctrlKey=true altKey=true shiftKey=true commandKey=false controlKey=false]"},
        {Block::ClassId::NativeDragEvent, {f, f, num(1.5), num(2), vm::kNullObjectAtom, vm::kNullObjectAtom, str("copy"), str("move"), t, f, t, f},
         "[NativeDragEvent type=\"go\" bubbles=false cancelable=true localX=NaN localY=NaN stageX=NaN stageY=NaN relatedObject=null "
         "clipboard=null allowedActions=null dropAction=null controlKey=false altKey=false shiftKey=false commandKey=false]",
         "[NativeDragEvent type=\"go\" bubbles=false cancelable=false localX=1.5 localY=2 stageX=0 stageY=0 relatedObject=null "
         "clipboard=null allowedActions=\"copy\" dropAction=\"move\" controlKey=true altKey=false shiftKey=true commandKey=false]"},
        {Block::ClassId::ScreenMouseEvent, {t, f, num(100), num(50.5), t, f, t, t, f, t},
         "[ScreenMouseEvent type=\"go\" bubbles=false cancelable=false screenX=NaN screenY=NaN ctrlKey=false altKey=false shiftKey=false "
         "buttonDown=false commandKey=false controlKey=false]",
         "[ScreenMouseEvent type=\"go\" bubbles=true cancelable=false screenX=100 screenY=50.5 ctrlKey=true altKey=false shiftKey=true "
         "buttonDown=true commandKey=false controlKey=true]"},
        {Block::ClassId::ContextMenuEvent, {t, t, vm::kNullObjectAtom, vm::kNullObjectAtom},
         "[ContextMenuEvent type=\"go\" bubbles=false cancelable=false eventPhase=2 mouseTarget=null contextMenuOwner=null]",
         "[ContextMenuEvent type=\"go\" bubbles=true cancelable=true eventPhase=2 mouseTarget=null contextMenuOwner=null]"},
        {Block::ClassId::IMEEvent, {f, t, str("kana"), vm::kNullObjectAtom},
         "[IMEEvent type=\"go\" bubbles=false cancelable=false eventPhase=2 text=\"\" imeClient=null]",
         "[IMEEvent type=\"go\" bubbles=false cancelable=true eventPhase=2 text=\"kana\" imeClient=null]"},
    });
}

TEST_F(InputEventClassesTest, ClonesDropWhatTheConstructorDoesNotSet)
{
    const vm::Atom mouse = construct(Block::ClassId::MouseEvent, {str("click")});
    toplevel->setPublicProperty(mouse, text("isRelatedObjectInaccessible"), vm::kTrueAtom);
    static_cast<MouseEventObject*>(vm::atomPointer(mouse))->setMovementX(5);
    const vm::Atom mouseCopy = member(mouse, "clone");
    EXPECT_EQ(get(mouseCopy, "isRelatedObjectInaccessible"), vm::kFalseAtom);
    EXPECT_EQ(static_cast<MouseEventObject*>(vm::atomPointer(mouseCopy))->movementX(), 0);

    const vm::Atom focus = construct(Block::ClassId::FocusEvent, {str("focusIn")});
    toplevel->setPublicProperty(focus, text("isRelatedObjectInaccessible"), vm::kTrueAtom);
    EXPECT_EQ(get(member(focus, "clone"), "isRelatedObjectInaccessible"), vm::kFalseAtom);

    // A TextEvent does not bubble by default, a KeyboardEvent does.
    EXPECT_EQ(get(construct(Block::ClassId::TextEvent, {str("textInput")}), "bubbles"), vm::kFalseAtom);
    EXPECT_EQ(get(construct(Block::ClassId::KeyboardEvent, {str("keyDown")}), "bubbles"), vm::kTrueAtom);

    const vm::ClassClosure* mouseClass = toplevel->playerClass(int32_t(Block::ClassId::MouseEvent));
    EXPECT_EQ(textOf(get(mouseClass->toAtom(), "RELEASE_OUTSIDE")), "releaseOutside");
    const vm::ClassClosure* touchClass = toplevel->playerClass(int32_t(Block::ClassId::TouchEvent));
    EXPECT_EQ(textOf(get(touchClass->toAtom(), "PROXIMITY_ROLL_OVER")), "proximityRollOver");
    const vm::ClassClosure* phases = toplevel->playerClass(int32_t(Block::ClassId::GesturePhase));
    EXPECT_EQ(textOf(get(phases->toAtom(), "ALL")), "all");
    const vm::ClassClosure* zoom = toplevel->playerClass(int32_t(Block::ClassId::TransformGestureEvent));
    EXPECT_EQ(textOf(get(zoom->toAtom(), "GESTURE_ZOOM")), "gestureZoom");
}

// A drag holds the button until it drops or completes and takes only the Control key; a screen
// event's local point is 0, so its stage point comes from the mapping; a soft-keyboard event has
// no defaults at all.
TEST_F(InputEventClassesTest, DragScreenAndSoftKeyboardEventsFollowTheirOwnConstructors)
{
    for (const auto& [type, held] : std::vector<std::pair<const char*, vm::Atom>> {
             {"nativeDragDrop", vm::kFalseAtom}, {"nativeDragComplete", vm::kFalseAtom}, {"nativeDragOver", vm::kTrueAtom}, {"other", vm::kTrueAtom}}) {
        const vm::Atom drag = constructAll(Block::ClassId::NativeDragEvent, {str(type), vm::kFalseAtom, vm::kTrueAtom, num(1), num(2),
                                                                             vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom,
                                                                             vm::kNullObjectAtom, vm::kTrueAtom});
        EXPECT_EQ(get(drag, "buttonDown"), held) << type;
        EXPECT_EQ(get(member(drag, "clone"), "buttonDown"), held) << type;
        EXPECT_EQ(get(drag, "controlKey"), vm::kTrueAtom);
        EXPECT_EQ(get(drag, "ctrlKey"), vm::kFalseAtom);
    }

    const vm::Atom screen = construct(Block::ClassId::ScreenMouseEvent, {str("click")});
    EXPECT_EQ(number(screen, "localX"), 0);
    EXPECT_EQ(number(screen, "stageX"), 0);
    const vm::ClassClosure* screenClass = toplevel->playerClass(int32_t(Block::ClassId::ScreenMouseEvent));
    EXPECT_EQ(textOf(get(screenClass->toAtom(), "RIGHT_MOUSE_UP")), "rightMouseUp");

    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::SoftKeyboardEvent, {str("softKeyboardActivate")}); }), "ArgumentError: Error #1063");
    const vm::Atom keyboard = constructAll(Block::ClassId::SoftKeyboardEvent,
                                           {str("softKeyboardActivate"), vm::kTrueAtom, vm::kFalseAtom, vm::kNullObjectAtom, str("userTriggered")});
    const char* softText = "[SoftKeyboardEvent type=\"softKeyboardActivate\" bubbles=true cancelable=false relatedObject=null triggerType=\"userTriggered\"]";
    EXPECT_EQ(printed(keyboard), softText);
    EXPECT_EQ(printed(member(keyboard, "clone")), softText);
    const vm::ClassClosure* trigger = toplevel->playerClass(int32_t(Block::ClassId::SoftKeyboardTrigger));
    EXPECT_EQ(textOf(get(trigger->toAtom(), "CONTENT_TRIGGERED")), "contentTriggered");

    const vm::Atom menu = construct(Block::ClassId::ContextMenuEvent, {str("menuSelect")});
    toplevel->setPublicProperty(menu, text("isMouseTargetInaccessible"), vm::kTrueAtom);
    EXPECT_EQ(get(member(menu, "clone"), "isMouseTargetInaccessible"), vm::kFalseAtom);
}

// Local points go to the stage in whole twips through the target's parents; a target that is no
// InteractiveObject maps everything to 0.
TEST_F(InputEventClassesTest, StageCoordinatesTruncateToTwipsAndNeedAnInteractiveTarget)
{
    DisplayObject* sprite = shiftedSprite();
    const struct {
        uint32_t classId;
        std::vector<vm::Atom> arguments;
        const char* x;
        const char* y;
    } cases[] = {
        {Block::ClassId::MouseEvent, {str("click"), vm::kTrueAtom, vm::kFalseAtom, num(10.07), num(10.03)}, "stageX", "stageY"},
        {Block::ClassId::TouchEvent, {str("touchTap"), vm::kTrueAtom, vm::kFalseAtom, vm::integerAtom(1), vm::kTrueAtom, num(10.07), num(10.03)},
         "stageX", "stageY"},
        {Block::ClassId::GestureEvent, {str("gestureTwoFingerTap"), vm::kTrueAtom, vm::kFalseAtom, vm::kNullStringAtom, num(10.07), num(10.03)},
         "stageX", "stageY"},
        {Block::ClassId::PressAndTapGestureEvent,
         {str("gesturePressAndTap"), vm::kTrueAtom, vm::kFalseAtom, vm::kNullStringAtom, num(0), num(0), num(10.07), num(10.03)}, "tapStageX",
         "tapStageY"},
    };
    for (const auto& c : cases) {
        const vm::Atom atom = constructAll(c.classId, c.arguments);
        auto* event = static_cast<EventObject*>(vm::atomPointer(atom));
        EXPECT_EQ(number(atom, c.x), 0) << c.x << " without a target";
        event->setTarget(sprite);
        EXPECT_DOUBLE_EQ(number(atom, c.x), 20.05) << c.x;
        EXPECT_DOUBLE_EQ(number(atom, c.y), 30) << c.y;
        event->setTarget(static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::EventDispatcher, {}))));
        EXPECT_EQ(number(atom, c.x), 0) << c.x << " of a plain dispatcher";
    }
    // A NaN local coordinate never reaches the mapping.
    const vm::Atom half = construct(Block::ClassId::MouseEvent, {str("click"), vm::kTrueAtom, vm::kFalseAtom, num(3)});
    static_cast<EventObject*>(vm::atomPointer(half))->setTarget(sprite);
    EXPECT_TRUE(std::isnan(number(half, "stageX")));
}

TEST_F(InputEventClassesTest, UpdateAfterEventAsksForARender)
{
    for (uint32_t id : {Block::ClassId::MouseEvent, Block::ClassId::KeyboardEvent, Block::ClassId::TouchEvent, Block::ClassId::GestureEvent,
                        Block::ClassId::TimerEvent}) {
        core->player().updateAfterEventRequested = false;
        member(construct(id, {str("x")}), "updateAfterEvent");
        EXPECT_TRUE(core->player().updateAfterEventRequested) << id;
    }
}

TEST_F(InputEventClassesTest, TouchSamplesAreConvertedOnceAndTravelWithClones)
{
    DisplayObject* sprite = shiftedSprite();
    const vm::Atom atom = construct(Block::ClassId::TouchEvent, {str("touchMove")});
    auto* event = static_cast<TouchEventObject*>(vm::atomPointer(atom));
    event->setTarget(sprite);
    // Stage twips: (210, 420) is (0.5, 1) in the sprite.
    event->attachStageSamples({210, 420, 0.25f, 400, 400, 1});

    EXPECT_EQ(errorOf([&] { member(atom, "getSamples", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");
    vm::ByteArrayObject* buffer = newBytes();
    buffer->writeFloat(7);
    EXPECT_EQ(textOf(member(atom, "getSamples", {buffer->toAtom()})), "2");
    EXPECT_EQ(buffer->get_length(), 24u);
    buffer->set_position(0);
    EXPECT_EQ(buffer->readFloat(), 0.5);
    EXPECT_EQ(buffer->readFloat(), 1);
    EXPECT_EQ(buffer->readFloat(), 0.25);
    EXPECT_EQ(buffer->readFloat(), 10);
    EXPECT_EQ(buffer->readFloat(), 0);

    // Appending keeps what the buffer holds; a second read converts nothing again.
    EXPECT_EQ(textOf(member(atom, "getSamples", {buffer->toAtom(), vm::kTrueAtom})), "2");
    EXPECT_EQ(buffer->get_length(), 48u);
    buffer->set_position(24);
    EXPECT_EQ(buffer->readFloat(), 0.5);

    vm::ByteArrayObject* copied = newBytes();
    EXPECT_EQ(textOf(member(member(atom, "clone"), "getSamples", {copied->toAtom()})), "2");
    copied->set_position(12);
    EXPECT_EQ(copied->readFloat(), 10);

    const vm::Atom plain = member(construct(Block::ClassId::TouchEvent, {str("touchMove")}), "clone");
    EXPECT_EQ(textOf(member(plain, "getSamples", {newBytes()->toAtom()})), "0");

    EXPECT_EQ(member(atom, "isToolButtonDown", {vm::integerAtom(33)}), vm::kFalseAtom);
    event->setToolButtons(2);
    EXPECT_EQ(member(atom, "isToolButtonDown", {vm::integerAtom(33)}), vm::kTrueAtom);
}

// The pointer's stage point reaches the listener in the target's pixels; only interactive objects
// hear pointer events, and a related object of another security context stays hidden.
TEST_F(InputEventClassesTest, TheMouseBuilderGivesTheTargetsOwnPoint)
{
    DisplayObject* sprite = shiftedSprite();
    std::vector<vm::Atom> heard;
    vm::VMObject* listener = scriptFunction([&](int32_t argc, vm::Atom* argv) {
        if (argc >= 1)
            heard.push_back(argv[1]);
    });
    sprite->addEventListener(text("click"), listener, false, 0, false);
    DisplayObject* other = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
    int contexts[2] = {};
    sprite->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&contexts[0]));
    other->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&contexts[1]));

    EventDispatcherObject::PointerRecord pointer;
    pointer.stageX = 401;
    pointer.stageY = 600;
    pointer.relatedObject = other;
    pointer.shiftKey = true;
    pointer.clickCount = 1;
    EXPECT_FALSE(sprite->dispatchMouseEvent(text("click"), true, false, pointer));
    ASSERT_EQ(heard.size(), 1u);
    const auto fields = [&](vm::Atom event) {
        std::string text;
        for (const char* name : {"localX", "localY", "stageX", "stageY", "relatedObject", "shiftKey", "clickCount"})
            text += std::string(name) + "=" + textOf(get(event, name)) + " ";
        return text;
    };
    EXPECT_EQ(fields(heard[0]), "localX=10.05 localY=10 stageX=20.05 stageY=30 relatedObject=null shiftKey=true clickCount=1 ");
    EXPECT_EQ(get(heard[0], "target"), sprite->toAtom());
    EXPECT_EQ(get(heard[0], "isRelatedObjectInaccessible"), vm::kTrueAtom);

    other->setSecurityContext(sprite->securityContext());
    sprite->dispatchMouseEvent(text("click"), true, false, pointer);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(get(heard[1], "relatedObject"), other->toAtom());
    EXPECT_EQ(get(heard[1], "isRelatedObjectInaccessible"), vm::kFalseAtom);

    auto* shape = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Shape, {})));
    shape->bindNode(node("shape"));
    shape->addEventListener(text("click"), listener, false, 0, false);
    EXPECT_FALSE(shape->dispatchMouseEvent(text("click"), true, false, pointer));
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace
} // namespace api::testing
