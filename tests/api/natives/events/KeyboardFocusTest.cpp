#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/stage/StageObject.h"

#include "PlayerApiFixtureBlock.h"
#include "SquareFill.h"

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The Stage of the player's display list with script sprites on it: script, Tab and Enter move
// and use the keyboard focus, and listeners hear FocusEvents.
class KeyboardFocusTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        // Script-VM content of a current version is the root movie: the focus-change events go out.
        static constexpr uint8_t header[8] = {'F', 'W', 'S', 23, 0xff, 0, 0, 0};
        movie.pushData(header, 8, true);
        movie.setQS3(true);
        player->levels = &movie;
        player->adoptQvmCore(core);
        list = &player->movieContent().mainList();
        stage = static_cast<StageObject*>(vm::atomPointer(construct(Block::ClassId::Stage, {})));
        stage->bindNode(list->root());
        stageRoot = std::make_unique<gc::GCRoot>(collector, &stage, sizeof stage);
        names[stage->toAtom()] = "stage";
    }
    void TearDown() override
    {
        stage->unbindNode();
        stageRoot.reset();
        leaveMovieCode();
        player->adoptQvmCore(nullptr);
        player->levels = nullptr;
        core = nullptr;
        SystemNativesTest::TearDown();
    }

    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(DisplayObject* object, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object->toAtom(), method), int32_t(arguments.size()), argv.data());
    }
    // A named 10-pixel sprite on the stage at (x, y) pixels.
    DisplayObject* sprite(const char* name, double x, double y)
    {
        auto* made = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
        invoke(stage, "addChild", {made->toAtom()});
        set(made->toAtom(), "name", text(name)->toAtom());
        set(made->toAtom(), "x", number(x));
        set(made->toAtom(), "y", number(y));
        fillSquare(made->node(), 10, 0x808080);
        names[made->toAtom()] = name;
        return made;
    }
    std::string nameOf(vm::Atom object)
    {
        if (object == vm::kNullObjectAtom)
            return "null";
        const auto found = names.find(object);
        return found == names.end() ? "?" : found->second;
    }
    // Every event of the types below the stage, as "type target related [keyCode]".
    void hear(std::initializer_list<const char*> types, bool cancel = false)
    {
        for (const char* type : types) {
            stage->addEventListener(text(type), scriptFunction([this, cancel](int32_t argc, vm::Atom* argv) {
                                        if (argc < 1)
                                            return;
                                        const vm::Atom event = argv[1];
                                        std::string line = textOf(get(event, "type")) + " " + nameOf(get(event, "target")) + " " +
                                                           nameOf(get(event, "relatedObject"));
                                        // Only focus events carry a key code.
                                        const bool focusEvent = line.find("ocus") != std::string::npos;
                                        const int32_t key = focusEvent ? int32_t(core->atomToNumber(get(event, "keyCode"))) : 0;
                                        if (key)
                                            line += " " + std::to_string(key);
                                        heard.push_back(line);
                                        if (cancel) {
                                            vm::Atom self = event;
                                            toplevel->callValue(get(event, "preventDefault"), 0, &self);
                                        }
                                    }),
                                    false, 0, false);
        }
    }
    std::string focus() { return nameOf(get(stage->toAtom(), "focus")); }
    // The event's text and its target's name.
    std::string printedEvent(vm::Atom event)
    {
        vm::Atom self = event;
        return textOf(toplevel->callValue(get(event, "toString"), 0, &self)) + " " + nameOf(get(event, "target"));
    }
    void press(int32_t keyCode, int32_t* out = nullptr) { list->handleFocusKey(keyCode, false, out); }

    display::DisplayList* list = nullptr;
    StageObject* stage = nullptr;
    std::unique_ptr<gc::GCRoot> stageRoot;
    std::map<vm::Atom, std::string> names;
    std::vector<std::string> heard;
};

TEST_F(KeyboardFocusTest, ScriptFocusSendsFocusOutThenFocusInWithTheRelatedObjects)
{
    DisplayObject* a = sprite("a", 0, 0);
    DisplayObject* b = sprite("b", 50, 0);
    hear({"focusIn", "focusOut"});
    set(stage->toAtom(), "focus", a->toAtom());
    EXPECT_EQ(focus(), "a");
    set(stage->toAtom(), "focus", a->toAtom());
    set(stage->toAtom(), "focus", b->toAtom());
    EXPECT_EQ(focus(), "b");
    set(stage->toAtom(), "focus", vm::kNullObjectAtom);
    EXPECT_EQ(focus(), "null");
    EXPECT_EQ(heard, (std::vector<std::string> {"focusIn a null", "focusOut a b", "focusIn b a", "focusOut b null"}))
        << "focusing the focused object again sends nothing";

    const vm::Atom event = construct(Block::ClassId::FocusEvent, {text("focusIn")->toAtom()});
    EXPECT_EQ(textOf(toplevel->callValue(get(event, "toString"), 0, const_cast<vm::Atom*>(&event))).substr(0, 11), "[FocusEvent");
}

TEST_F(KeyboardFocusTest, AFocusedObjectThatLeavesTheStageIsForgotten)
{
    DisplayObject* a = sprite("a", 0, 0);
    DisplayObject* b = sprite("b", 50, 0);
    set(stage->toAtom(), "focus", a->toAtom());
    invoke(stage, "removeChild", {a->toAtom()});
    EXPECT_EQ(focus(), "null");
    hear({"focusIn", "focusOut"});
    set(stage->toAtom(), "focus", b->toAtom());
    EXPECT_EQ(heard, (std::vector<std::string> {"focusIn b null"}));
    set(stage->toAtom(), "focus", a->toAtom());
    EXPECT_EQ(focus(), "b") << "an object off the stage cannot take its focus";
}

TEST_F(KeyboardFocusTest, TabFollowsTheTabIndexesAndACancelledKeyFocusChangeKeepsTheFocus)
{
    for (auto [name, index] : {std::pair {"first", 2}, std::pair {"second", 0}, std::pair {"third", 1}}) {
        DisplayObject* object = sprite(name, 0, 0);
        set(object->toAtom(), "tabIndex", core->intToAtom(index));
    }
    hear({"focusIn", "keyFocusChange"});
    std::vector<std::string> visited;
    for (int i = 0; i < 4; ++i) {
        press(9);
        visited.push_back(focus());
    }
    EXPECT_EQ(visited, (std::vector<std::string> {"second", "third", "first", "second"}));
    EXPECT_EQ(heard[0], "keyFocusChange stage second 9") << "to the stage while nothing has the focus";
    EXPECT_EQ(heard[1], "focusIn second null");

    heard.clear();
    hear({"keyFocusChange"}, true);
    int32_t out = -5;
    press(9, &out);
    EXPECT_EQ(focus(), "second");
    EXPECT_EQ(out, 0);
    EXPECT_EQ(heard, (std::vector<std::string> {"keyFocusChange second third 9", "keyFocusChange second third 9"}))
        << "to the focused object, naming the one about to take the focus";
}

TEST_F(KeyboardFocusTest, EnterClicksTheFocusedButtonSprite)
{
    DisplayObject* button = sprite("button", 0, 0);
    DisplayObject* plain = sprite("plain", 50, 0);
    set(button->toAtom(), "buttonMode", vm::kTrueAtom);
    set(button->toAtom(), "tabIndex", core->intToAtom(0));
    set(plain->toAtom(), "tabIndex", core->intToAtom(1));
    hear({"click"});
    press(9);
    ASSERT_EQ(focus(), "button");
    press(13);
    EXPECT_EQ(heard, (std::vector<std::string> {"click button null"}));
    press(9);
    ASSERT_EQ(focus(), "plain");
    press(13);
    EXPECT_EQ(heard.size(), 1u) << "a sprite without button behaviour is not pressed";
}

TEST_F(KeyboardFocusTest, DeactivationTellsListenersAndTakesTheFocusWhichTabThenResumes)
{
    for (auto [name, index] : {std::pair {"a", 0}, std::pair {"b", 1}}) {
        DisplayObject* object = sprite(name, 0, 0);
        set(object->toAtom(), "tabIndex", core->intToAtom(index));
    }
    press(9);
    ASSERT_EQ(focus(), "a");
    hear({"focusOut"});
    // Plain events: only their types are noted.
    for (const char* type : {"activate", "deactivate"})
        stage->addEventListener(text(type), scriptFunction([this, type](int32_t, vm::Atom*) { heard.push_back(type); }), false, 0, false);
    player->setActive(false);
    EXPECT_EQ(focus(), "null");
    player->setActive(true);
    EXPECT_EQ(heard, (std::vector<std::string> {"deactivate", "focusOut a null", "activate"}));
    press(9);
    EXPECT_EQ(focus(), "b") << "Tab goes on from the position saved on deactivation";

    heard.clear();
    player->quitIssued = true;
    player->setActive(false);
    EXPECT_TRUE(heard.empty()) << "nothing once the player quits";
    EXPECT_EQ(focus(), "b");
    player->quitIssued = false;
}

// Key input from the player's content reaches the target's script object and bubbles to the
// stage; only a cancelable event's cancellation is reported back.
TEST_F(KeyboardFocusTest, KeysEditCommandsAndTypedTextBubbleToTheStageAndReportTheirCancellation)
{
    DisplayObject* door = sprite("door", 0, 0);
    bool cancel = false;
    for (const char* type : {"keyDown", "keyUp", "paste", "textInput"})
        stage->addEventListener(text(type), scriptFunction([this, &cancel](int32_t, vm::Atom* argv) {
                                    heard.push_back(printedEvent(argv[1]));
                                    if (cancel) {
                                        vm::Atom self = argv[1];
                                        toplevel->callValue(get(argv[1], "preventDefault"), 0, &self);
                                    }
                                }),
                                false, 0, false);
    player::CorePlayerContent& content = player->movieContent();
    EXPECT_FALSE(content.dispatchKeyboardEvent(door->node(), "keyDown", true, 97, 65, 3));
    cancel = true;
    EXPECT_TRUE(content.dispatchKeyboardEvent(door->node(), "keyDown", true, 9, 9, 0));
    EXPECT_FALSE(content.dispatchKeyboardEvent(door->node(), "keyUp", false, 9, 9, 0)) << "a key-up cannot be cancelled";
    EXPECT_TRUE(content.dispatchEditEvent(door->node(), "paste"));
    EXPECT_TRUE(content.dispatchTextInputEvent(door->node(), u"\u00e9"));
    EXPECT_EQ(heard, (std::vector<std::string> {
                         "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=true eventPhase=3 charCode=97 keyCode=65 keyLocation=3 "
                         "ctrlKey=false altKey=false shiftKey=false controlKey=false commandKey=false] door",
                         "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=true eventPhase=3 charCode=9 keyCode=9 keyLocation=0 "
                         "ctrlKey=false altKey=false shiftKey=false controlKey=false commandKey=false] door",
                         "[KeyboardEvent type=\"keyUp\" bubbles=true cancelable=false eventPhase=3 charCode=9 keyCode=9 keyLocation=0 "
                         "ctrlKey=false altKey=false shiftKey=false controlKey=false commandKey=false] door",
                         "[Event type=\"paste\" bubbles=true cancelable=true eventPhase=3] door",
                         "[TextEvent type=\"textInput\" bubbles=true cancelable=true eventPhase=3 text=\"\u00e9\"] door",
                     }));

    // A node without a script object hears nothing.
    display::SObject* bare = node("bare");
    EXPECT_FALSE(content.dispatchKeyboardEvent(bare, "keyDown", true, 97, 65, 0));
    EXPECT_EQ(heard.size(), 5u);
}

// The keyboard's events bubble to the stage with their related object and trigger; only the
// cancelable one's cancellation is reported back.
TEST_F(KeyboardFocusTest, SoftKeyboardEventsBubbleWithTheirRelatedObjectAndTrigger)
{
    DisplayObject* door = sprite("door", 0, 0);
    DisplayObject* hatch = sprite("hatch", 0, 0);
    for (const char* type : {"softKeyboardActivating", "softKeyboardActivate"})
        stage->addEventListener(text(type), scriptFunction([this](int32_t, vm::Atom* argv) {
                                    heard.push_back(printedEvent(argv[1]));
                                    vm::Atom self = argv[1];
                                    toplevel->callValue(get(argv[1], "preventDefault"), 0, &self);
                                }),
                                false, 0, false);
    player::CorePlayerContent& content = player->movieContent();
    EXPECT_FALSE(content.dispatchSoftKeyboardEvent(door->node(), "softKeyboardActivate", false, hatch->node(), false, {0, 320, 300, 480}));
    EXPECT_TRUE(content.dispatchSoftKeyboardEvent(door->node(), "softKeyboardActivating", true, nullptr, true, {0, 0, 0, 0}));
    EXPECT_EQ(heard, (std::vector<std::string> {
                         "[SoftKeyboardEvent type=\"softKeyboardActivate\" bubbles=true cancelable=false relatedObject=[object Sprite] "
                         "triggerType=\"contentTriggered\"] door",
                         "[SoftKeyboardEvent type=\"softKeyboardActivating\" bubbles=true cancelable=true relatedObject=null "
                         "triggerType=\"userTriggered\"] door",
                     }));
}

// The application object hears keys around the display objects: its capture listeners before
// anything, its other listeners after the bubble phase; other events pass it by.
TEST_F(KeyboardFocusTest, KeysVisitTheApplicationObjectFirstAndLast)
{
    DisplayObject* door = sprite("door", 0, 0);
    vm::ClassClosure* applicationClass = toplevel->playerClass(int32_t(Block::ClassId::NativeApplication));
    auto* application = static_cast<EventDispatcherObject*>(vm::atomPointer(get(applicationClass->toAtom(), "nativeApplication")));
    ASSERT_EQ(core->applicationObject(), application);
    const auto note = [this](const char* who) {
        return scriptFunction([this, who](int32_t, vm::Atom* argv) {
            heard.push_back(std::string(who) + " " + textOf(get(argv[1], "type")) + " phase " +
                            std::to_string(int32_t(core->atomToNumber(get(argv[1], "eventPhase")))));
        });
    };
    for (const char* type : {"keyDown", "paste"}) {
        application->addEventListener(text(type), note("application capture"), true, 0, false);
        application->addEventListener(text(type), note("application"), false, 0, false);
        stage->addEventListener(text(type), note("stage"), false, 0, false);
    }
    player::CorePlayerContent& content = player->movieContent();
    content.dispatchKeyboardEvent(door->node(), "keyDown", true, 97, 65, 0);
    content.dispatchEditEvent(door->node(), "paste");
    EXPECT_EQ(heard, (std::vector<std::string> {"application capture keyDown phase 1", "stage keyDown phase 3", "application keyDown phase 3",
                                                "stage paste phase 3"}));

    // A listener on the application alone is enough for a key to be built and sent.
    heard.clear();
    application->addEventListener(text("keyUp"), note("application"), false, 0, false);
    content.dispatchKeyboardEvent(door->node(), "keyUp", false, 97, 65, 0);
    EXPECT_EQ(heard, (std::vector<std::string> {"application keyUp phase 3"}));
}

} // namespace
} // namespace api::testing
