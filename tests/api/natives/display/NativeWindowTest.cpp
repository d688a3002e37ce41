// The player's first NativeWindow stands over the main stage and a platform window from the
// player's factory; that window's reports reach script as events, and script's title, activation
// and move listening reach the platform window. Later windows made by script get neither.

#include "tests/api/natives/system/RecordingPermissionHost.h"
#include "tests/api/natives/system/StageNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/display/NativeWindowClass.h"
#include "api/natives/display/NativeWindowObject.h"
#include "api/natives/display/NativeWindowPlatform.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/system/PlatformFactory.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

struct PlatformRecord {
    bool active = false;
    bool closed = false;
    bool movesListened = false;
    int32_t activations = 0;
    std::string title = "untitled";
};

class RecordingWindow final : public NativeWindowPlatform {
public:
    explicit RecordingWindow(PlatformRecord& record) : record_(record) {}
    bool isActive() const override { return record_.active; }
    bool isClosed() const override { return record_.closed; }
    void setTitle(const std::string& title) override { record_.title = title; }
    void activate() override { ++record_.activations; }
    void setMovesListened(bool listened) override { record_.movesListened = listened; }

private:
    PlatformRecord& record_;
};

class WindowingFactory final : public PlatformFactory, private NativeWindowFactory {
public:
    NativeWindowFactory* nativeWindows() override { return this; }
    std::unique_ptr<NativeWindowPlatform> createNativeWindow(NativeWindowObject& window, const NativeWindowSettings& given) override
    {
        made.push_back(&window);
        settings = given;
        return std::make_unique<RecordingWindow>(record);
    }

    std::vector<NativeWindowObject*> made;
    NativeWindowSettings settings;
    PlatformRecord record;
};

class NativeWindowTest : public StageNativesTest {
protected:
    void SetUp() override
    {
        // Stage.nativeWindow is a member of the newer API versions.
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        startOnStage(40, &factory);
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &privilege;
    }
    void TearDown() override
    {
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = nullptr;
        StageNativesTest::TearDown();
    }
    vm::Atom options() { return construct(Block::ClassId::NativeWindowInitOptions, {}); }
    NativeWindowObject* windowOf(vm::Atom window) { return static_cast<NativeWindowObject*>(vm::atomPointer(window)); }

    WindowingFactory factory;
    RecordingPermissionHost privilege;
};

TEST_F(NativeWindowTest, TheFirstWindowShowsTheMainStageLaterOnesNeitherStageNorPlatformWindow)
{
    EXPECT_TRUE(vm::atomIsNull(get(stage->toAtom(), "nativeWindow"))) << "no window yet";
    const vm::Atom given = options();
    set(given, "systemChrome", text("utility")->toAtom());
    set(given, "type", text("lightweight")->toAtom());
    set(given, "renderMode", text("cpu")->toAtom());
    set(given, "resizable", vm::kFalseAtom);
    const vm::Atom first = construct(Block::ClassId::NativeWindow, {given});

    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made[0], windowOf(first));
    EXPECT_EQ(factory.settings.systemChrome, 2);
    EXPECT_EQ(factory.settings.type, 1);
    EXPECT_EQ(factory.settings.renderMode, 1);
    EXPECT_FALSE(factory.settings.transparent);
    EXPECT_TRUE(factory.settings.minimizable);
    EXPECT_FALSE(factory.settings.resizable);
    EXPECT_EQ(get(first, "stage"), stage->toAtom());
    EXPECT_EQ(get(stage->toAtom(), "nativeWindow"), first);

    // closed and active are the platform window's answers.
    EXPECT_EQ(get(first, "closed"), vm::kFalseAtom);
    EXPECT_EQ(get(first, "active"), vm::kFalseAtom);
    factory.record.active = true;
    EXPECT_EQ(get(first, "active"), vm::kTrueAtom);
    factory.record.closed = true;
    EXPECT_EQ(get(first, "closed"), vm::kTrueAtom);

    const vm::Atom later = construct(Block::ClassId::NativeWindow, {options()});
    EXPECT_EQ(factory.made.size(), 1u);
    EXPECT_TRUE(vm::atomIsNull(get(later, "stage")));
    EXPECT_EQ(get(later, "closed"), vm::kTrueAtom);
    EXPECT_EQ(get(later, "active"), vm::kFalseAtom);
    EXPECT_EQ(get(stage->toAtom(), "nativeWindow"), first);
    EXPECT_TRUE(privilege.asked.empty()) << "a script-made later window returns before any check";
}

TEST_F(NativeWindowTest, ThePlatformWindowsReportsAndScriptsRequestsPassBothWays)
{
    const vm::Atom window = construct(Block::ClassId::NativeWindow, {options()});
    NativeWindowObject* native = windowOf(window);
    std::vector<std::string> heard;
    bool cancel = true;
    listen(window, "closing", 0, [&](vm::Atom event) {
        heard.push_back(std::string("closing") + (get(event, "cancelable") == vm::kTrueAtom ? " cancelable" : ""));
        if (cancel)
            invoke(event, "preventDefault");
    });
    listen(window, "close", 0, [&](vm::Atom) { heard.push_back("close"); });
    EXPECT_FALSE(native->dispatchWindowEvent("closing", true)) << "script cancelled";
    cancel = false;
    EXPECT_TRUE(native->dispatchWindowEvent("closing", true));
    EXPECT_TRUE(native->dispatchWindowEvent("close", false));
    EXPECT_EQ(heard, (std::vector<std::string> {"closing cancelable", "closing cancelable", "close"}));

    set(window, "title", text("Ravelmoor")->toAtom());
    EXPECT_EQ(factory.record.title, "Ravelmoor");
    set(window, "title", vm::kNullObjectAtom);
    EXPECT_EQ(factory.record.title, "");
    invoke(window, "activate");
    EXPECT_EQ(factory.record.activations, 1);

    // Only "move" and "moving" listeners matter, and the platform hears when the last one goes.
    const vm::Atom listener = scriptFunction([](int32_t, vm::Atom*) {})->toAtom();
    const auto change = [&](const char* method, const char* type) { invoke(window, method, {text(type)->toAtom(), listener}); };
    change("addEventListener", "resize");
    EXPECT_FALSE(factory.record.movesListened);
    change("addEventListener", "moving");
    EXPECT_TRUE(factory.record.movesListened);
    change("addEventListener", "move");
    change("removeEventListener", "moving");
    EXPECT_TRUE(factory.record.movesListened) << "\"move\" is still heard";
    change("removeEventListener", "move");
    EXPECT_FALSE(factory.record.movesListened);
}

TEST_F(NativeWindowTest, TheStartUpWindowIsPlainTitledAndActivatedAndMadeOnce)
{
    auto* type = static_cast<NativeWindowClass*>(toplevel->playerClass(int32_t(Block::ClassId::NativeWindow)));
    vm::VMObject* initial = type->makeInitialWindow("Game");
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made[0], initial);
    EXPECT_EQ(factory.settings.type, 0);
    EXPECT_EQ(factory.settings.systemChrome, 0);
    EXPECT_FALSE(factory.settings.transparent || factory.settings.minimizable || factory.settings.maximizable ||
                 factory.settings.resizable);
    EXPECT_EQ(factory.record.title, "Game");
    EXPECT_EQ(factory.record.activations, 1);
    EXPECT_EQ(get(stage->toAtom(), "nativeWindow"), initial->toAtom());
    EXPECT_EQ(type->makeInitialWindow("Other"), initial);
    EXPECT_EQ(factory.made.size(), 1u);
}

// A window initialised past the initial one for other than script: the render modes must agree
// on "gpu", then the window privilege is checked.
TEST_F(NativeWindowTest, AFurtherWindowChecksItsRenderModeThenTheWindowPrivilege)
{
    construct(Block::ClassId::NativeWindow, {options()});
    const vm::Atom given = options();
    NativeWindowObject* later = windowOf(construct(Block::ClassId::NativeWindow, {given}));
    NativeWindowSettings settings;
    settings.renderMode = 2;
    EXPECT_NE(errorOf([&] { later->init(windowOf(given), settings, false); }).find("Error #1508"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    EXPECT_TRUE(privilege.asked.empty());

    settings.renderMode = 1;
    EXPECT_EQ(errorOf([&] { later->init(windowOf(given), settings, false); }), "");
    EXPECT_EQ(privilege.asked, (std::vector<std::string> {"window"}));
    privilege.refused = true;
    errorOf([&] { later->init(windowOf(given), settings, false); });
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_EQ(factory.made.size(), 1u);
}

TEST_F(NativeWindowTest, TheFirstWindowWithoutOptionsRaises2007AfterTakingTheStage)
{
    const std::string error = errorOf([&] { construct(Block::ClassId::NativeWindow, {vm::kNullObjectAtom}); });
    EXPECT_NE(error.find("Error #2007"), std::string::npos) << error;
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    EXPECT_TRUE(factory.made.empty());
}

} // namespace
} // namespace api::testing
