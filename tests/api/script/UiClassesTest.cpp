#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class UiClassesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
    vm::Atom constant(uint32_t classId, const char* name)
    {
        return toplevel->getPublicProperty(toplevel->playerClass(int32_t(classId))->toAtom(), text(name));
    }
};

TEST_F(UiClassesTest, KeyCodesNamesAndCharacters)
{
    const struct {
        uint32_t classId;
        const char* name;
        const char* value;
    } cases[] = {
        {Block::ClassId::Keyboard, "NUMBER_0", "48"},   {Block::ClassId::Keyboard, "Z", "90"},
        {Block::ClassId::Keyboard, "NUMPAD_9", "105"},  {Block::ClassId::Keyboard, "F15", "126"},
        {Block::ClassId::Keyboard, "QUOTE", "222"},     {Block::ClassId::Keyboard, "COMMAND", "15"},
        {Block::ClassId::Keyboard, "NUMPAD_DIVIDE", "111"}, {Block::ClassId::Keyboard, "KEYNAME_PAGEDOWN", "PgDn"},
        {Block::ClassId::Keyboard, "KEYNAME_F35", "F35"}, {Block::ClassId::KeyLocation, "NUM_PAD", "3"},
        {Block::ClassId::KeyboardType, "KEYPAD", "keypad"}, {Block::ClassId::MouseCursor, "IBEAM", "ibeam"},
        {Block::ClassId::MultitouchInputMode, "TOUCH_POINT", "touchPoint"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(constant(c.classId, c.name)), c.value) << c.name;

    const struct {
        const char* name;
        char16_t unit;
    } characters[] = {{"STRING_UPARROW", u'\uF700'}, {"STRING_F1", u'\uF704'}, {"STRING_INSERT", u'\uF727'}, {"STRING_MODESWITCH", u'\uF747'}};
    for (const auto& c : characters) {
        auto* value = static_cast<vm::String*>(vm::atomPointer(constant(Block::ClassId::Keyboard, c.name)));
        ASSERT_EQ(value->length(), 1) << c.name;
        EXPECT_EQ(value->charAt(0), uint32_t(c.unit)) << c.name;
    }

    const vm::Atom names = constant(Block::ClassId::Keyboard, "CharCodeStrings");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(names, text("length"))), "72");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(names, text("0"))), "Up");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(names, text("71"))), "ModeSw");
}

// Content of the first API sees neither the remote-control keys nor the D-pad location.
TEST_F(UiClassesTest, NewerKeysStayHiddenFromOlderContent)
{
    for (const char* name : {"SEARCH", "RED", "hasVirtualKeyboard", "physicalKeyboardType"})
        EXPECT_EQ(constant(Block::ClassId::Keyboard, name), vm::kUndefinedAtom) << name;
    EXPECT_EQ(constant(Block::ClassId::KeyLocation, "D_PAD"), vm::kUndefinedAtom);
}

// The pointer's state lives in the player; this touch device has no cursor to name or set.
TEST_F(UiClassesTest, MouseHidesAndShowsThePointerAndHasNoCursor)
{
    vm::ClassClosure* mouse = toplevel->playerClass(int32_t(Block::ClassId::Mouse));
    ASSERT_NE(mouse, nullptr);
    const auto callStatic = [&](const char* name) {
        vm::Atom receiver = mouse->toAtom();
        toplevel->callValue(constant(Block::ClassId::Mouse, name), 0, &receiver);
    };
    EXPECT_EQ(errorOf([&] { callStatic("hide"); }), "");
    EXPECT_TRUE(player->mouseHidden);
    EXPECT_EQ(errorOf([&] { callStatic("show"); }), "");
    EXPECT_FALSE(player->mouseHidden);

    EXPECT_EQ(textOf(constant(Block::ClassId::Mouse, "supportsCursor")), "false");
    EXPECT_EQ(textOf(constant(Block::ClassId::Mouse, "cursor")), "null");
    EXPECT_EQ(errorOf([&] { toplevel->setPublicProperty(mouse->toAtom(), text("cursor"), text("no such cursor")->toAtom()); }), "");
    EXPECT_EQ(textOf(constant(Block::ClassId::Mouse, "cursor")), "null");
}

// Without a movie frame the calls see the newest API, where named cursors and mapTouchToMouse live.
class NewestUiClassesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        core->player().apiVersion = vm::VMCore::kApiVersionCount - 1;
    }
    vm::Atom constant(uint32_t classId, const char* name)
    {
        return toplevel->getPublicProperty(toplevel->playerClass(int32_t(classId))->toAtom(), text(name));
    }
};

// Newer content may name cursors: they are kept as given and registering one changes nothing here.
TEST_F(NewestUiClassesTest, CursorDataKeepsWhatIsStoredAndNamedCursorsAreAccepted)
{
    vm::ClassClosure* dataClass = toplevel->playerClass(int32_t(Block::ClassId::MouseCursorData));
    ASSERT_NE(dataClass, nullptr);
    vm::Atom noArguments[] = {dataClass->toAtom()};
    const vm::Atom cursorData = dataClass->construct(0, noArguments);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(cursorData, text("data"))), "null");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(cursorData, text("frameRate"))), "0");

    vm::ClassClosure* pointClass = toplevel->playerClass(int32_t(Block::ClassId::Point));
    vm::Atom pointArguments[] = {pointClass->toAtom(), core->doubleToAtom(3), core->doubleToAtom(4)};
    const vm::Atom hotSpot = pointClass->construct(2, pointArguments);
    toplevel->setPublicProperty(cursorData, text("hotSpot"), hotSpot);
    toplevel->setPublicProperty(cursorData, text("frameRate"), core->doubleToAtom(12.5));
    EXPECT_EQ(toplevel->getPublicProperty(cursorData, text("hotSpot")), hotSpot);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(cursorData, text("frameRate"))), "12.5");
    EXPECT_NE(errorOf([&] { toplevel->setPublicProperty(cursorData, text("hotSpot"), text("x")->toAtom()); }), "");

    const vm::Atom mouse = toplevel->playerClass(int32_t(Block::ClassId::Mouse))->toAtom();
    vm::Atom registerArguments[] = {mouse, text("busy")->toAtom(), cursorData};
    EXPECT_EQ(errorOf([&] { toplevel->callValue(constant(Block::ClassId::Mouse, "registerCursor"), 2, registerArguments); }), "");
    vm::Atom unregisterArguments[] = {mouse, text("busy")->toAtom()};
    EXPECT_EQ(errorOf([&] { toplevel->callValue(constant(Block::ClassId::Mouse, "unregisterCursor"), 1, unregisterArguments); }), "");
    EXPECT_EQ(textOf(constant(Block::ClassId::Mouse, "supportsNativeCursor")), "false");
}

// The keyboard's kind comes from the player's capability bits, alphanumeric keys first; the device
// reports no lock keys and keeps no context that would hide the keys from content.
TEST_F(NewestUiClassesTest, KeyboardAnswersFromThePlayersKeys)
{
    EXPECT_EQ(textOf(constant(Block::ClassId::Keyboard, "SEARCH")), "16777247");
    for (const auto& [bits, kind] : {std::pair {0, "none"}, std::pair {1, "alphanumeric"}, std::pair {2, "keypad"}, std::pair {3, "alphanumeric"}}) {
        player->keyboardBits = bits;
        EXPECT_EQ(textOf(constant(Block::ClassId::Keyboard, "physicalKeyboardType")), kind) << bits;
    }
    for (bool shown : {false, true}) {
        player->virtualKeyboard = shown;
        EXPECT_EQ(constant(Block::ClassId::Keyboard, "hasVirtualKeyboard"), shown ? vm::kTrueAtom : vm::kFalseAtom);
    }
    EXPECT_EQ(constant(Block::ClassId::Keyboard, "capsLock"), vm::kFalseAtom);
    EXPECT_EQ(constant(Block::ClassId::Keyboard, "numLock"), vm::kFalseAtom);
    vm::Atom keyboard = toplevel->playerClass(int32_t(Block::ClassId::Keyboard))->toAtom();
    EXPECT_EQ(toplevel->callValue(constant(Block::ClassId::Keyboard, "isAccessible"), 0, &keyboard), vm::kTrueAtom);
}

// Every call of the authoring tool's dialog class fails, whatever it is given.
TEST_F(NewestUiClassesTest, XmlUiRefusesEveryCall)
{
    const vm::Atom xmlui = toplevel->playerClass(int32_t(Block::ClassId::XMLUI))->toAtom();
    const struct {
        const char* name;
        int32_t argc;
    } calls[] = {{"getProperty", 1}, {"setProperty", 2}, {"accept", 0}, {"cancel", 0}};
    for (const auto& call : calls) {
        vm::Atom argv[3] = {xmlui, vm::kNullObjectAtom, vm::kNullObjectAtom};
        EXPECT_EQ(errorOf([&] { toplevel->callValue(constant(Block::ClassId::XMLUI, call.name), call.argc, argv); }), "Error: Error #2013")
            << call.name;
        EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError)) << call.name;
    }
}

// Custom actions belong to the authoring tool: each member checks its arguments for null, then fails.
TEST_F(NewestUiClassesTest, CustomActionsCheckTheirArgumentsThenRefuse)
{
    const vm::Atom actions = toplevel->playerClass(int32_t(Block::ClassId::CustomActions))->toAtom();
    const vm::Atom name = text("menu")->toAtom();
    const struct {
        const char* member;
        std::vector<vm::Atom> arguments;
        const char* error;
    } calls[] = {
        {"installActions", {vm::kNullStringAtom, name}, "TypeError: Error #2007"},
        {"installActions", {name, vm::kNullStringAtom}, "TypeError: Error #2007"},
        {"installActions", {name, name}, "Error: Error #2013"},
        {"uninstallActions", {vm::kNullStringAtom}, "TypeError: Error #2007"},
        {"uninstallActions", {name}, "Error: Error #2013"},
        {"getActions", {vm::kNullStringAtom}, "TypeError: Error #2007"},
        {"getActions", {name}, "Error: Error #2013"},
    };
    for (const auto& call : calls) {
        std::vector<vm::Atom> argv {actions};
        argv.insert(argv.end(), call.arguments.begin(), call.arguments.end());
        EXPECT_EQ(errorOf([&] { toplevel->callValue(constant(Block::ClassId::CustomActions, call.member), int32_t(call.arguments.size()), argv.data()); }),
                  call.error)
            << call.member;
    }
    EXPECT_EQ(errorOf([&] { constant(Block::ClassId::CustomActions, "actionsList"); }), "Error: Error #2013");
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
}

// The first touch stands for the mouse until content says otherwise.
TEST_F(NewestUiClassesTest, MapTouchToMouseIsThePlayersSwitch)
{
    const vm::Atom multitouch = toplevel->playerClass(int32_t(Block::ClassId::Multitouch))->toAtom();
    EXPECT_EQ(textOf(constant(Block::ClassId::Multitouch, "mapTouchToMouse")), "true");
    toplevel->setPublicProperty(multitouch, text("mapTouchToMouse"), vm::kFalseAtom);
    EXPECT_FALSE(player->mapTouchToMouse);
    EXPECT_EQ(textOf(constant(Block::ClassId::Multitouch, "mapTouchToMouse")), "false");
}

// The mode is one of three exact names; one the device cannot deliver leaves "none".
TEST_F(UiClassesTest, MultitouchTakesOnlyTheThreeInputModes)
{
    const vm::Atom multitouch = toplevel->playerClass(int32_t(Block::ClassId::Multitouch))->toAtom();
    const auto setMode = [&](vm::Atom value) {
        return errorOf([&] { toplevel->setPublicProperty(multitouch, text("inputMode"), value); });
    };
    EXPECT_EQ(textOf(constant(Block::ClassId::Multitouch, "inputMode")), "none");
    EXPECT_EQ(setMode(vm::kNullObjectAtom).rfind("TypeError: Error #2007", 0), 0u);
    EXPECT_EQ(setMode(text("TOUCHPOINT")->toAtom()).rfind("ArgumentError: Error #2008", 0), 0u);

    EXPECT_EQ(setMode(text("gesture")->toAtom()), "");
    const bool gestures = (player->supportedInputModes() & 2) != 0;
    EXPECT_EQ(textOf(constant(Block::ClassId::Multitouch, "inputMode")), gestures ? "gesture" : "none");
    EXPECT_EQ(textOf(constant(Block::ClassId::Multitouch, "supportedGestures")) == "null", !gestures);
    EXPECT_EQ(textOf(constant(Block::ClassId::Multitouch, "maxTouchPoints")), std::to_string(player->maxTouchPoints()));
}

} // namespace
} // namespace api::testing
