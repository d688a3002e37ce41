// Display enumerations, desktop windows and menus, context menus and game input: the classes that
// exist without their feature answer fixed values.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class DisplayFixedAnswersTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    vm::Atom classAtom(uint32_t classId) { return toplevel->playerClass(int32_t(classId))->toAtom(); }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom call(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
};

TEST_F(DisplayFixedAnswersTest, EnumerationsHoldTheirValues)
{
    struct Case {
        uint32_t classId;
        const char* name;
        const char* value;
    };
    for (const Case& c : {Case {Block::ClassId::NativeWindowResize, "NONE", ""},
                          Case {Block::ClassId::NativeWindowResize, "BOTTOM_RIGHT", "BR"},
                          Case {Block::ClassId::StageAlign, "TOP_LEFT", "TL"},
                          Case {Block::ClassId::InterpolationMethod, "LINEAR_RGB", "linearRGB"},
                          Case {Block::ClassId::BlendMode, "HARDLIGHT", "hardlight"},
                          Case {Block::ClassId::StageOrientation, "UNKNOWN", "unknown"},
                          Case {Block::ClassId::StageQuality, "HIGH_16X16_LINEAR", "16x16linear"},
                          Case {Block::ClassId::BitmapEncodingColorSpace, "COLORSPACE_4_2_0", "4:2:0"}}) {
        const vm::Atom value = get(classAtom(c.classId), c.name);
        ASSERT_FALSE(vm::atomIsNullOrUndefined(value)) << c.name;
        EXPECT_EQ(textOf(value), c.value) << c.name;
    }
    EXPECT_EQ(core->atomToNumber(get(classAtom(Block::ClassId::GraphicsPathCommand), "CUBIC_CURVE_TO")), 6);
    EXPECT_EQ(core->atomToNumber(get(classAtom(Block::ClassId::SWFVersion), "SKELLAN12")), 12);
    EXPECT_EQ(core->atomToNumber(get(classAtom(Block::ClassId::BitmapDataChannel), "ALPHA")), 8);
}

TEST_F(DisplayFixedAnswersTest, WindowsAndMenusAnswerNeutralValues)
{
    const vm::Atom options = construct(Block::ClassId::NativeWindowInitOptions, {});
    EXPECT_EQ(textOf(get(options, "systemChrome")), "standard");
    EXPECT_EQ(textOf(get(options, "type")), "normal");
    EXPECT_EQ(get(options, "transparent"), vm::kFalseAtom);
    EXPECT_EQ(get(options, "resizable"), vm::kTrueAtom);
    EXPECT_EQ(get(options, "maximizable"), vm::kTrueAtom);
    EXPECT_EQ(get(options, "minimizable"), vm::kTrueAtom);
    set(options, "transparent", vm::kTrueAtom);
    EXPECT_EQ(get(options, "transparent"), vm::kTrueAtom);

    const vm::Atom window = construct(Block::ClassId::NativeWindow, {options});
    EXPECT_EQ(call(window, "startResize", {}), vm::kFalseAtom);
    set(window, "title", string("Ravelmoor"));
    EXPECT_TRUE(vm::atomIsNull(get(window, "title")));
    EXPECT_EQ(get(classAtom(Block::ClassId::NativeWindow), "isSupported"), vm::kFalseAtom);

    const vm::Atom menu = construct(Block::ClassId::NativeMenu, {});
    const vm::Atom item = construct(Block::ClassId::NativeMenuItem, {string("Open")});
    EXPECT_TRUE(vm::atomIsNull(call(menu, "addItem", {item})));
    EXPECT_EQ(core->atomToNumber(get(menu, "numItems")), 0);
    EXPECT_EQ(core->atomToNumber(call(menu, "getItemIndex", {item})), -1);
    EXPECT_TRUE(vm::atomIsNull(get(item, "label")));
    set(item, "enabled", vm::kTrueAtom);
    EXPECT_EQ(get(item, "enabled"), vm::kFalseAtom);
    EXPECT_EQ(textOf(call(item, "toString", {})),
              "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]");
    EXPECT_NE(call(menu, "clone", {}), menu);
}

// The newest API, where window options have their render mode.
class WindowOptionsTest : public DisplayFixedAnswersTest {
protected:
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }
};

// The options keep chrome, type and render mode as numbers: a known name reads back, anything
// else is ArgumentError 2004 and leaves the value.
TEST_F(WindowOptionsTest, OnlyTheirNamesAreTaken)
{
    const vm::Atom options = construct(Block::ClassId::NativeWindowInitOptions, {});
    EXPECT_EQ(textOf(get(options, "renderMode")), "auto");
    struct Case
    {
        const char* property;
        const char* name;
    };
    const Case known[] = {{"systemChrome", "alternate"}, {"systemChrome", "utility"}, {"systemChrome", "none"},
                          {"systemChrome", "standard"},  {"type", "lightweight"},     {"type", "utility"},
                          {"type", "modal"},             {"type", "normal"},          {"renderMode", "cpu"},
                          {"renderMode", "gpu"},         {"renderMode", "direct"},    {"renderMode", "auto"}};
    for (const Case& c : known) {
        EXPECT_EQ(errorOf([&] { set(options, c.property, string(c.name)); }), "") << c.property << " " << c.name;
        EXPECT_EQ(textOf(get(options, c.property)), c.name) << c.property;
    }
    for (const char* property : {"systemChrome", "type", "renderMode"}) {
        set(options, property, string(property == std::string("type") ? "utility" : property == std::string("renderMode") ? "cpu" : "none"));
        const vm::Atom before = get(options, property);
        for (const vm::Atom wrong : {string("Utility"), string("standard "), string("transparent"), vm::kNullObjectAtom}) {
            EXPECT_NE(errorOf([&] { set(options, property, wrong); }).find("Error #2004"), std::string::npos) << property;
            EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
        }
        EXPECT_EQ(textOf(get(options, property)), textOf(before)) << property << " keeps its value";
    }
}

// A window is made only in the primordial player; without a platform window it counts as closed.
TEST_F(DisplayFixedAnswersTest, AWindowBelongsToThePrimordialPlayerAndIsClosedWithoutAPlatformWindow)
{
    const vm::Atom options = construct(Block::ClassId::NativeWindowInitOptions, {});
    const vm::Atom window = construct(Block::ClassId::NativeWindow, {options});
    EXPECT_EQ(get(window, "closed"), vm::kTrueAtom);
    EXPECT_EQ(get(window, "active"), vm::kFalseAtom);
    player::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = nullptr;
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::NativeWindow, {options}); }).find("Error #3731"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    player->rootPlayer = root;
}

TEST_F(DisplayFixedAnswersTest, ContextMenusKeepNothing)
{
    EXPECT_EQ(get(classAtom(Block::ClassId::ContextMenu), "isSupported"), vm::kFalseAtom);
    const vm::Atom menu = construct(Block::ClassId::ContextMenu, {});
    // A worker's player makes no context menu.
    player::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = nullptr;
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::ContextMenu, {}); }).find("Error #3731"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    player->rootPlayer = root;
    const vm::Atom builtIn = get(menu, "builtInItems");
    EXPECT_FALSE(vm::atomIsNull(builtIn));
    EXPECT_NE(get(menu, "builtInItems"), builtIn);
    set(builtIn, "print", vm::kTrueAtom);
    EXPECT_EQ(get(builtIn, "print"), vm::kFalseAtom);

    set(menu, "customItems", static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray()->toAtom());
    EXPECT_TRUE(vm::atomIsNull(get(menu, "customItems")));
    const vm::Atom item = construct(Block::ClassId::ContextMenuItem, {string("Open")});
    EXPECT_TRUE(vm::atomIsNull(get(item, "caption")));
    EXPECT_TRUE(vm::atomIsNull(get(item, "label")));
    EXPECT_TRUE(vm::atomIsNull(call(menu, "addItemAt", {item, core->intToAtom(0)})));
    EXPECT_EQ(core->atomToNumber(get(menu, "numItems")), 0);
    EXPECT_EQ(core->atomToNumber(call(menu, "getItemIndex", {item})), -1);
    const vm::Atom copy = call(item, "clone", {});
    EXPECT_NE(copy, item);
    EXPECT_TRUE(vm::atomIsNull(get(copy, "caption")));
    EXPECT_EQ(get(get(menu, "clipboardItems"), "selectAll"), vm::kFalseAtom);
}

TEST_F(DisplayFixedAnswersTest, GameInputReportsNoDevices)
{
    const vm::Atom gameInput = classAtom(Block::ClassId::GameInput);
    EXPECT_EQ(get(gameInput, "isSupported"), vm::kFalseAtom);
    EXPECT_EQ(core->atomToNumber(get(gameInput, "numDevices")), 0);
    EXPECT_TRUE(vm::atomIsNull(call(gameInput, "getDeviceAt", {core->intToAtom(0)})));
    EXPECT_EQ(core->atomToNumber(get(classAtom(Block::ClassId::GameInputDevice), "MAX_BUFFER_SIZE")), 32000);

    const vm::Atom device = construct(Block::ClassId::GameInputDevice, {});
    set(device, "enabled", vm::kTrueAtom);
    set(device, "sampleInterval", core->intToAtom(16));
    EXPECT_EQ(get(device, "enabled"), vm::kFalseAtom);
    EXPECT_EQ(core->atomToNumber(get(device, "sampleInterval")), 0);
}

TEST_F(DisplayFixedAnswersTest, FirstGenerationMoviesOfferNoBridge)
{
    const vm::Atom movie = construct(Block::ClassId::QVM1Movie, {});
    vm::VMObject* callback = scriptFunction([](int32_t, vm::Atom*) {});
    EXPECT_NE(errorOf([&] { call(movie, "addCallback", {string("ping"), callback->toAtom()}); }).find("Error #2014"),
              std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    EXPECT_NE(errorOf([&] { call(movie, "call", {string("ping"), core->intToAtom(1)}); }).find("Error #2014"),
              std::string::npos);
}

} // namespace
} // namespace api::testing
