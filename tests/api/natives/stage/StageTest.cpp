// The Stage's script half over its native half: refused setters, the owner check before guarded
// members, and the accepted orientation, aspect-ratio and focus-direction values.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/events/ListenerEntry.h"
#include "api/natives/events/ListenerList.h"
#include "api/natives/stage/StageObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/StageView.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Running code of a security context of the test's choice.
class ContextServices : public RecordingSystemServices {
public:
    player::SecurityContext* running = nullptr;
    player::SecurityContext* securityContextOf(display::ScriptPlayer*) override { return running; }
    std::string contextUrl(player::SecurityContext* context) override
    {
        return context == running ? "http://other.example/ad.swf" : "app:/game.swf";
    }
};

class StageTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        core->systemServices = &contextServices;
        // Movie code of the newest API, where assignFocus lives.
        toplevel->setCodeContext(player::PlayerCodeContext::create(
            collector, core->newCompatibilityFlags(25), vm::VMCore::kApiVersionCount - 1, &movie));
        enterMovieCode();
        // The stage's node holds its object weakly.
        root(stage);
        stage = static_cast<StageObject*>(vm::atomPointer(construct(Block::ClassId::Stage, {})));
        stage->bindNode(node("stage"));
    }

    vm::Atom get(const char* name) { return toplevel->getPublicProperty(stage->toAtom(), text(name)); }
    void set(const char* name, vm::Atom value) { toplevel->setPublicProperty(stage->toAtom(), text(name), value); }
    vm::Atom call(const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {stage->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(method), int32_t(arguments.size()), argv.data());
    }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }

    ContextServices contextServices;
    StageObject* stage = nullptr;
};

TEST_F(StageTest, RefusedSettersThrowAndKeepTheValue)
{
    struct Case {
        const char* property;
        vm::Atom value;
    };
    for (const Case& c : {Case {"name", string("renamed")}, Case {"blendMode", string("multiply")},
                          Case {"mouseEnabled", vm::kFalseAtom}, Case {"tabIndex", core->intToAtom(3)},
                          Case {"focusRect", vm::kTrueAtom}, Case {"x", core->intToAtom(5)},
                          Case {"visible", vm::kFalseAtom}, Case {"alpha", core->intToAtom(0)},
                          Case {"width", core->intToAtom(40)}, Case {"height", core->intToAtom(40)},
                          Case {"scrollRect", construct(Block::ClassId::Rectangle, {})}}) {
        const vm::Atom before = get(c.property);
        EXPECT_NE(errorOf([&] { set(c.property, c.value); }).find("Error #2071"), std::string::npos) << c.property;
        EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError)) << c.property;
        EXPECT_EQ(get(c.property), before) << c.property;
    }
    EXPECT_EQ(stage->node()->name, "stage");
}

TEST_F(StageTest, GuardedMembersRunForTheOwnerAndRefuseAForeignSandbox)
{
    DisplayObject* child = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
    child->bindNode(node("child"));
    call("addChild", {child->toAtom()});
    EXPECT_EQ(core->atomToNumber(get("numChildren")), 1);
    EXPECT_EQ(core->atomToNumber(get("width")), stage->width());
    set("mouseChildren", vm::kFalseAtom);
    EXPECT_EQ(get("mouseChildren"), vm::kFalseAtom);

    static int owner;
    static int foreign;
    stage->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&owner));
    contextServices.running = reinterpret_cast<player::SecurityContext*>(&foreign);
    EXPECT_EQ(errorOf([&] { get("numChildren"); }), "SecurityError: Error #2070");
    EXPECT_EQ(errorOf([&] { get("width"); }), "SecurityError: Error #2070");
    EXPECT_EQ(errorOf([&] { get("fullScreenWidth"); }), "SecurityError: Error #2070");
    EXPECT_EQ(errorOf([&] { set("color", core->intToAtom(0)); }), "SecurityError: Error #2070");
    EXPECT_EQ(errorOf([&] { call("addChild", {child->toAtom()}); }), "SecurityError: Error #2070");
    EXPECT_EQ(errorOf([&] { set("mouseChildren", vm::kTrueAtom); }), "SecurityError: Error #2070");
    EXPECT_EQ(ContainerNatives::numChildren(stage), 1);
    EXPECT_FALSE(stage->mouseChildren());
    vm::VMObject* listener = scriptFunction([](int32_t, vm::Atom*) {});
    EXPECT_EQ(errorOf([&] { call("addEventListener", {string("resize"), listener->toAtom()}); }), "SecurityError: Error #2070");
    EXPECT_EQ(stage->getListenerList(core->internConstantString("resize"), false, 0, false, false), nullptr);

    // Removing a child is checked against the child's own security context.
    child->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&owner));
    EXPECT_EQ(errorOf([&] { call("removeChildAt", {core->intToAtom(0)}); }), "SecurityError: Error #2047");
    EXPECT_EQ(errorOf([&] { call("swapChildrenAt", {core->intToAtom(0), core->intToAtom(0)}); }), "SecurityError: Error #2047");
    EXPECT_EQ(ContainerNatives::numChildren(stage), 1);
    contextServices.running = reinterpret_cast<player::SecurityContext*>(&owner);
    EXPECT_EQ(call("removeChildAt", {core->intToAtom(0)}), child->toAtom());
    EXPECT_TRUE(vm::atomIsNull(get("nativeWindow")));
}

TEST_F(StageTest, ATwoArgumentListenerBubblesAtPriorityZeroAndIsHeldStrongly)
{
    vm::VMObject* listener = scriptFunction([](int32_t, vm::Atom*) {});
    call("addEventListener", {string("resize"), listener->toAtom()});
    ListenerList* list = stage->getListenerList(core->internConstantString("resize"), false, 0, false, false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->length(), 1u);
    EXPECT_EQ(list->at(0)->tag(), ListenerEntry::kFunction);
    EXPECT_EQ(stage->getListenerList(core->internConstantString("resize"), true, 0, false, false), nullptr);
    EXPECT_EQ(call("hasEventListener", {string("resize")}), vm::kTrueAtom);
}

TEST_F(StageTest, OrientationAspectRatioAndFocusDirectionTakeOnlyTheirValues)
{
    for (vm::Atom refused : {string("unknown"), vm::kNullStringAtom, string("Default")}) {
        EXPECT_EQ(errorOf([&] { call("setOrientation", {refused}); }), "ArgumentError: Error #2004");
    }
    EXPECT_EQ(errorOf([&] { call("setAspectRatio", {string("square")}); }), "ArgumentError: Error #2004");
    EXPECT_EQ(errorOf([&] { call("assignFocus", {stage->toAtom(), string("left")}); }), "ArgumentError: Error #2004");
    EXPECT_TRUE(stage->calls.empty());

    call("setOrientation", {string("rotatedLeft")});
    call("setAspectRatio", {string("any")});
    call("assignFocus", {vm::kNullObjectAtom, string("none")});
    EXPECT_EQ(stage->calls, (std::vector<std::string> {"orientation rotatedLeft", "aspectRatio any", "assignFocus null none"}));
    EXPECT_EQ(textOf(get("orientation")), "rotatedLeft");
}

// A view that keeps what it is told and records the calls.
class RecordingStageView final : public player::StageView {
public:
    std::string orientation() override { return orientationName; }
    void setOrientation(const std::string& name) override
    {
        orientationName = name;
        calls.push_back("orientation " + name);
    }
    void setAspectRatio(const std::string& name) override { calls.push_back("aspectRatio " + name); }
    std::string deviceOrientation() override { return "upsideDown"; }
    bool autoOrients() override { return turns; }
    void setAutoOrients(bool on) override { turns = on; }
    const std::vector<std::string>* supportedOrientations() override { return namesOrientations ? &orientations : nullptr; }
    bool rendersOnGpu() override { return gpu; }
    bool mouseLocked() override { return mouseLock; }
    bool isFullScreen() override { return fullScreen; }
    bool isFullScreenInteractive() override { return interactive; }
    bool setFullScreen(bool on, bool withKeys) override
    {
        fullScreen = on;
        interactive = withKeys;
        return true;
    }

    std::string orientationName = "default";
    bool turns = true;
    bool fullScreen = false;
    bool interactive = false;
    bool namesOrientations = false;
    std::vector<std::string> orientations;
    bool gpu = false;
    bool mouseLock = false;
    std::vector<std::string> calls;
};

// A stage that a platform view shows asks the view for its orientation and full screen; the
// player's settings decide which full screens script may ask for.
TEST_F(StageTest, OrientationAndFullScreenGoToTheViewShowingTheStage)
{
    RecordingStageView view;
    player->view = &view;
    call("setOrientation", {string("rotatedRight")});
    call("setAspectRatio", {string("landscape")});
    set("autoOrients", vm::kFalseAtom);
    EXPECT_EQ(view.calls, (std::vector<std::string> {"orientation rotatedRight", "aspectRatio landscape"}));
    EXPECT_TRUE(stage->calls.empty());
    EXPECT_EQ(textOf(get("orientation")), "rotatedRight");
    EXPECT_EQ(textOf(get("deviceOrientation")), "upsideDown");
    EXPECT_EQ(get("autoOrients"), vm::kFalseAtom);

    EXPECT_EQ(textOf(get("displayState")), "normal");
    set("displayState", string("fullScreenInteractive"));
    EXPECT_TRUE(view.fullScreen && view.interactive);
    EXPECT_EQ(textOf(get("displayState")), "fullScreenInteractive");
    EXPECT_EQ(errorOf([&] { set("displayState", string("FullScreen")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(errorOf([&] { set("displayState", vm::kNullStringAtom); }), "TypeError: Error #2007");
    player->interactiveFullScreenAllowedFlag = false;
    EXPECT_EQ(messageOf([&] { set("displayState", string("fullScreenInteractive")); }), "Error #2152: Full screen mode is not allowed.");
    set("displayState", string("fullScreen"));
    EXPECT_EQ(textOf(get("displayState")), "fullScreen");
    player->fullScreenAllowedFlag = false;
    EXPECT_EQ(errorOf([&] { set("displayState", string("fullScreen")); }), "SecurityError: Error #2152");
    set("displayState", string("normal"));
    EXPECT_FALSE(view.fullScreen);
    player->view = nullptr;
}

// The newer members answer from the view showing the stage and the platform's screen; the mouse
// cannot be locked here.
TEST_F(StageTest, NewerMembersAnswerFromTheViewAndTheScreen)
{
    EXPECT_TRUE(vm::atomIsNull(get("supportedOrientations")));
    EXPECT_EQ(get("wmodeGPU"), vm::kFalseAtom);
    EXPECT_EQ(get("mouseLock"), vm::kFalseAtom);
    EXPECT_EQ(core->atomToNumber(get("contentsScaleFactor")), 1);
    player->screen = {2048, 1536, 2};
    EXPECT_EQ(core->atomToNumber(get("contentsScaleFactor")), 2);
    EXPECT_EQ(core->atomToNumber(get("browserZoomFactor")), 1);
    EXPECT_TRUE(vm::atomIsNull(get("displayContextInfo")));
    EXPECT_EQ(get("allowsFullScreenInteractive"), vm::kTrueAtom);
    player->interactiveFullScreenAllowedFlag = false;
    EXPECT_EQ(get("allowsFullScreenInteractive"), vm::kFalseAtom);

    RecordingStageView view;
    player->view = &view;
    EXPECT_TRUE(vm::atomIsNull(get("supportedOrientations")));
    view.namesOrientations = true;
    view.orientations = {"default", "upsideDown"};
    const vm::Atom names = get("supportedOrientations");
    ASSERT_FALSE(vm::atomIsNull(names));
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(names))->getLengthProperty(), 2u);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(names, text("1"))), "upsideDown");
    view.gpu = true;
    view.mouseLock = true;
    EXPECT_EQ(get("wmodeGPU"), vm::kTrueAtom);
    EXPECT_EQ(get("mouseLock"), vm::kTrueAtom);
    EXPECT_EQ(messageOf([&] { set("mouseLock", vm::kFalseAtom); }), "Error #3708: Feature not available on this platform.");
    player->view = nullptr;

    static int owner;
    static int foreign;
    stage->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&owner));
    contextServices.running = reinterpret_cast<player::SecurityContext*>(&foreign);
    EXPECT_EQ(errorOf([&] { get("mouseLock"); }), "SecurityError: Error #2070");
    EXPECT_EQ(errorOf([&] { set("mouseLock", vm::kTrueAtom); }), "SecurityError: Error #2070");
}

// The full-screen size is the platform's screen with its sides in the order the locked aspect
// ratio asks for.
TEST_F(StageTest, FullScreenSizeFollowsTheScreenAndTheLockedAspectRatio)
{
    EXPECT_EQ(core->atomToNumber(get("fullScreenWidth")), 0);
    player->screen = {2048, 1536, 2};
    struct Case {
        const char* aspectRatio;
        double width;
        double height;
    };
    for (const Case& c : {Case {"any", 2048, 1536}, Case {"portrait", 1536, 2048}, Case {"landscape", 2048, 1536}}) {
        call("setAspectRatio", {string(c.aspectRatio)});
        EXPECT_EQ(core->atomToNumber(get("fullScreenWidth")), c.width) << c.aspectRatio;
        EXPECT_EQ(core->atomToNumber(get("fullScreenHeight")), c.height) << c.aspectRatio;
    }

    // The source rectangle rounds to whole pixels (ties to even); a negative extent unsets it. Only
    // content before version 17 sets it on the device.
    auto rectangle = [&](double x, double y, double width, double height) {
        return construct(Block::ClassId::Rectangle, {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(width),
                                                     core->doubleToAtom(height)});
    };
    set("fullScreenSourceRect", rectangle(0, 0, 10, 10));
    EXPECT_TRUE(vm::atomIsNull(get("fullScreenSourceRect")));
    leaveMovieCode();
    toplevel->setCodeContext(player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(16),
                                                               vm::VMCore::kApiVersionCount - 1, &movie));
    enterMovieCode();
    set("fullScreenSourceRect", rectangle(10.4, 20.5, 100, 50));
    EXPECT_EQ(player->fullScreenSourceRect, (display::SRECT {10, 110, 20, 70}));
    const vm::Atom source = get("fullScreenSourceRect");
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(source, text("width"))), 100);
    set("fullScreenSourceRect", rectangle(0, 0, -1, 10));
    EXPECT_TRUE(vm::atomIsNull(get("fullScreenSourceRect")));
}

TEST_F(StageTest, ConstructorReadsNullAndQualityReadsUpperCase)
{
    EXPECT_TRUE(vm::atomIsNull(get("constructor")));
    set("constructor", string("anything"));
    EXPECT_TRUE(vm::atomIsNull(get("constructor")));

    set("quality", string("high"));
    EXPECT_EQ(textOf(get("quality")), "HIGH");
    set("align", string("TL"));
    set("scaleMode", string("noScale"));
    EXPECT_EQ(textOf(get("align")), "TL");
    EXPECT_EQ(textOf(get("scaleMode")), "noScale");
}

// The stage's colour is the display list's background, made opaque, and wins over the movie's;
// the keyboard's area is the Rectangle of its last report.
TEST_F(StageTest, ColourKeyboardAreaAndFixedAnswers)
{
    display::DisplayList& list = player->movieContent().tree().mainList();
    list.setBackgroundColor(0x102030, 1);
    set("color", core->uintToAtom(0x00123456));
    EXPECT_EQ(list.backgroundColor, 0xff123456u);
    EXPECT_EQ(core->atomToNumber(get("color")), double(0xff123456u));

    const vm::Atom keyboard = get("softKeyboardRect");
    EXPECT_EQ(get("softKeyboardRect"), keyboard);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(keyboard, text("width"))), 0);
    // Each report of the keyboard's area is a new Rectangle.
    stage->setSoftKeyboardRect(0, 300, 320, 180);
    const vm::Atom reported = get("softKeyboardRect");
    EXPECT_NE(reported, keyboard);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(reported, text("y"))), 300);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(reported, text("height"))), 180);

    EXPECT_TRUE(vm::atomIsNull(get("colorCorrection")));
    set("colorCorrection", string("on"));
    EXPECT_TRUE(vm::atomIsNull(get("colorCorrection")));
    EXPECT_EQ(textOf(get("colorCorrectionSupport")), "notSupported");
    EXPECT_EQ(get("allowsFullScreen"), vm::kTrueAtom);
    EXPECT_EQ(call("isFocusInaccessible", {}), vm::kFalseAtom);
}

TEST_F(StageTest, SettingsLandInTheDisplayListAndThePlayer)
{
    struct Case {
        const char* property;
        const char* value;
        const char* reads;
    };
    // Quality ignores case and names the level; scale modes match exactly; alignment letters
    // ignore case and order.
    for (const Case& c : {Case {"quality", "best", "BEST"}, Case {"quality", "8x8Linear", "8X8"}, Case {"quality", "unknown", "8X8"},
                          Case {"quality", "low", "LOW"}, Case {"scaleMode", "exactFit", "exactFit"},
                          Case {"align", "lt", "TL"}, Case {"align", "rB", "BR"}, Case {"align", "xyz", ""}}) {
        set(c.property, string(c.value));
        EXPECT_EQ(textOf(get(c.property)), c.reads) << c.property << " " << c.value;
    }
    EXPECT_EQ(player->qualityLevel, 0);
    EXPECT_EQ(player->movieContent().tree().mainList().scaleMode, display::DisplayList::ExactFit);
    EXPECT_EQ(errorOf([&] { set("scaleMode", string("NOSCALE")); }), "ArgumentError: Error #2008");
    for (const char* property : {"quality", "scaleMode", "align"})
        EXPECT_EQ(errorOf([&] { set(property, vm::kNullStringAtom); }), "TypeError: Error #2007") << property;

    set("frameRate", core->doubleToAtom(0));
    EXPECT_EQ(core->atomToNumber(get("frameRate")), 0.01);
    set("frameRate", core->doubleToAtom(5000));
    EXPECT_EQ(core->atomToNumber(get("frameRate")), 1000);
    EXPECT_EQ(player->framePeriodMs, 1);

    player->rootMovieWidth = 400;
    player->rootMovieHeight = 300;
    player->movieContent().setView(400, 300);
    EXPECT_EQ(core->atomToNumber(get("stageWidth")), 400);
    set("stageWidth", core->intToAtom(0));
    set("stageHeight", core->intToAtom(50));
    EXPECT_EQ(core->atomToNumber(get("stageHeight")), 300);
    set("stageFocusRect", vm::kFalseAtom);
    EXPECT_FALSE(player->movieContent().tree().mainList().focusRectEnabled);
}

} // namespace
} // namespace api::testing
