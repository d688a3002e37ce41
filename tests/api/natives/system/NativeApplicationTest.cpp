#include "tests/api/natives/system/SystemNativesFixture.h"
#include "tests/api/natives/system/RecordingPermissionHost.h"

#include "api/natives/events/EventObject.h"
#include "api/natives/system/NativeApplicationObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class NativeApplicationTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        // Application content holds the file permission that reading a File's path asks for.
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &permissions;
    }

    NativeApplicationObject* application()
    {
        vm::ClassClosure* type = toplevel->playerClass(Block::ClassId::NativeApplication);
        return static_cast<NativeApplicationObject*>(
            vm::atomPointer(toplevel->getPublicProperty(type->toAtom(), text("nativeApplication"))));
    }

    vm::Atom invoke(vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(object->toAtom(), text(name)), int32_t(arguments.size()), argv.data());
    }

    // A listener that records the type of each event it hears under its name.
    vm::VMObject* listener(const std::string& name)
    {
        return scriptFunction([this, name](int32_t, vm::Atom* argv) {
            heard.push_back(name + " " + textOf(static_cast<EventObject*>(vm::atomPointer(argv[1]))->type()->toAtom()));
        });
    }

    void listen(const char* type, const std::string& name) { invoke(application(), "addEventListener", {text(type)->toAtom(), listener(name)->toAtom()}); }

    void dispatch(const char* type)
    {
        invoke(application(), "dispatchEvent", {construct(Block::ClassId::Event, {text(type)->toAtom()})});
    }

    void set(const char* name, vm::Atom value) { toplevel->setPublicProperty(application()->toAtom(), text(name), value); }
    vm::Atom get(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }

    std::vector<std::string> heard;
    RecordingPermissionHost permissions;
};

TEST_F(NativeApplicationTest, OnlyApplicationContentReachesTheApplication)
{
    EXPECT_EQ(application(), application());
    services.sandbox = RecordingSystemServices::kRemote;
    const std::string refused = errorOf([&] { application(); });
    EXPECT_NE(refused.find("Only Application content can access the NativeApplication object."), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassError));
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(lastThrown, text("errorID"))), 0);
}

TEST_F(NativeApplicationTest, InvokeEventsReachListenersAddedLaterThroughAZeroDelayTimer)
{
    dispatch("invoke");
    listen("invoke", "first");
    listen("browserInvoke", "browser");
    EXPECT_TRUE(heard.empty());
    runTimersFor(20);
    EXPECT_EQ(heard, std::vector<std::string> {"first invoke"});
    listen("invoke", "second");
    runTimersFor(20);
    EXPECT_EQ(heard, (std::vector<std::string> {"first invoke", "second invoke"}));
    dispatch("invoke");
    EXPECT_EQ(heard, (std::vector<std::string> {"first invoke", "second invoke", "first invoke", "second invoke"}));
}

TEST_F(NativeApplicationTest, TheIdleThresholdTakesFiveSecondsToADay)
{
    for (int32_t refused : {4, 86401}) {
        const std::string error = errorOf([&] { set("idleThreshold", core->intToAtom(refused)); });
        EXPECT_NE(error.find("2004"), std::string::npos) << refused << ": " << error;
    }
    for (int32_t accepted : {5, 86400}) {
        set("idleThreshold", core->intToAtom(accepted));
        EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(application()->toAtom(), text("idleThreshold"))), accepted);
    }
    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    set("idleThreshold", core->intToAtom(4));
    player->rootPlayer = player.get();
    EXPECT_EQ(application()->idleThreshold, 86400);
}

TEST_F(NativeApplicationTest, ABurstOfNetworkChangesGivesOneEventTwoSecondsAfterTheLast)
{
    listen("networkChange", "monitor");
    for (int report = 0; report < 3; ++report) {
        application()->runRegisteredHandler();
        runTimersFor(1000);
    }
    runTimersFor(999);
    EXPECT_TRUE(heard.empty());
    runTimersFor(2);
    EXPECT_EQ(heard, std::vector<std::string> {"monitor networkChange"});
    runTimersFor(5000);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(NativeApplicationTest, TheFirstNetworkChangeListenerStartsThePlayersMonitorAndItsReportsBecomeEvents)
{
    listen("invoke", "other");
    EXPECT_EQ(player->netMonitor(), nullptr);
    listen("networkChange", "first");
    listen("networkChange", "second");
    ASSERT_NE(player->netMonitor(), nullptr);
    EXPECT_EQ(player->netMonitorsMade, 1);
    // What the player runs when its monitor reports a change.
    scriptApi->networkChanged();
    runTimersFor(2000);
    EXPECT_EQ(heard, (std::vector<std::string> {"first networkChange", "second networkChange"}));
}

TEST_F(NativeApplicationTest, TheSystemIdleModeTakesExactlyItsTwoNames)
{
    const std::string refused = errorOf([&] { set("systemIdleMode", text("KEEPAWAKE")->toAtom()); });
    EXPECT_NE(refused.find("2008"), std::string::npos) << refused;
    EXPECT_NE(errorOf([&] { set("systemIdleMode", vm::kNullStringAtom); }).find("2007"), std::string::npos);
    set("systemIdleMode", text("keepAwake")->toAtom());
    EXPECT_EQ(player->systemIdleMode, 1);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(application()->toAtom(), text("systemIdleMode"))), "keepAwake");

    NativeApplicationObject* app = application();
    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    EXPECT_EQ(errorOf([&] { toplevel->setPublicProperty(app->toAtom(), text("systemIdleMode"), text("normal")->toAtom()); }), "");
    EXPECT_EQ(player->systemIdleMode, 1);
    player->rootPlayer = player.get();

    services.sandbox = RecordingSystemServices::kRemote;
    EXPECT_NE(errorOf([&] { app->get_systemIdleMode(); }).find("3205"), std::string::npos);
}

// The newest API version sees every member, the marked ones too.
class NewestApiApplicationTest : public NativeApplicationTest {
protected:
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }
};

struct DesktopConstant {
    uint32_t classId;
    const char* constant;
    const char* value;
    bool marked;
};

const DesktopConstant kDesktopConstants[] = {
    {Block::ClassId::SystemIdleMode, "NORMAL", "normal", false},
    {Block::ClassId::SystemIdleMode, "KEEP_AWAKE", "keepAwake", false},
    {Block::ClassId::InvokeEventReason, "LOGIN", "login", false},
    {Block::ClassId::InvokeEventReason, "NOTIFICATION", "notification", true},
    {Block::ClassId::InvokeEventReason, "OPEN_URL", "openUrl", true},
    {Block::ClassId::InvokeEventReason, "STANDARD", "standard", false},
    {Block::ClassId::NotificationType, "INFORMATIONAL", "informational", false},
    {Block::ClassId::NotificationType, "CRITICAL", "critical", false},
};

TEST_F(NativeApplicationTest, TheDesktopEnumerationsHoldTheirNamesTheNewerOnlyForNewerContent)
{
    for (const DesktopConstant& c : kDesktopConstants)
        EXPECT_EQ(textOf(readStatic(c.classId, c.constant)), c.marked ? "undefined" : c.value) << c.constant;
}

TEST_F(NewestApiApplicationTest, TheDesktopEnumerationsHoldEveryName)
{
    for (const DesktopConstant& c : kDesktopConstants)
        EXPECT_EQ(textOf(readStatic(c.classId, c.constant)), c.value) << c.constant;
}

TEST_F(NativeApplicationTest, AnIconKeepsItsImagesAndTheAbstractIconHasNone)
{
    const vm::Atom icon = construct(Block::ClassId::Icon, {});
    EXPECT_EQ(toplevel->getPublicProperty(icon, text("bitmaps")), vm::kNullObjectAtom);
    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    vm::Atom arrayArgv[1] = {arrayClass->toAtom()};
    const vm::Atom images = arrayClass->construct(0, arrayArgv);
    toplevel->setPublicProperty(icon, text("bitmaps"), images);
    EXPECT_EQ(toplevel->getPublicProperty(icon, text("bitmaps")), images) << "the array itself, not a copy";

    const vm::Atom abstract = construct(Block::ClassId::InteractiveIcon, {});
    EXPECT_TRUE(toplevel->atomIsType(abstract, toplevel->playerClass(Block::ClassId::Icon)->instanceTraits()));
    for (const char* member : {"bitmaps", "width", "height"}) {
        const std::string refused = errorOf([&] { toplevel->getPublicProperty(abstract, text(member)); });
        EXPECT_NE(refused.find("2071"), std::string::npos) << member << ": " << refused;
        EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError)) << member;
    }
    EXPECT_NE(errorOf([&] { toplevel->setPublicProperty(abstract, text("bitmaps"), images); }).find("2071"), std::string::npos);
}

// The device shows no dock, window or tray icon: the concrete kinds keep their images, measure
// nothing and have no menu or tooltip.
TEST_F(NativeApplicationTest, TheConcreteIconsWithoutAPlatformIconShowNothing)
{
    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    vm::Atom arrayArgv[1] = {arrayClass->toAtom()};
    const vm::Atom images = arrayClass->construct(0, arrayArgv);
    const vm::Atom menu = construct(Block::ClassId::NativeMenu, {});
    for (uint32_t id : {Block::ClassId::DockIcon, Block::ClassId::NativeWindowIcon, Block::ClassId::SystemTrayIcon}) {
        const vm::Atom icon = construct(id, {});
        SCOPED_TRACE(id);
        EXPECT_TRUE(toplevel->atomIsType(icon, toplevel->playerClass(Block::ClassId::InteractiveIcon)->instanceTraits()));
        toplevel->setPublicProperty(icon, text("bitmaps"), images);
        const vm::Atom shown = toplevel->getPublicProperty(icon, text("bitmaps"));
        EXPECT_EQ(toplevel->getPublicProperty(icon, text("width")), core->intToAtom(0));
        EXPECT_EQ(toplevel->getPublicProperty(icon, text("height")), core->intToAtom(0));
        if (id == Block::ClassId::NativeWindowIcon) {
            EXPECT_EQ(shown, images) << "the window icon keeps the images it is given";
            continue;
        }
        // The dock and tray icons answer their platform icon's images: a new, empty Array here.
        ASSERT_NE(shown, images);
        EXPECT_EQ(toplevel->asArray(shown)->getLength(), 0u);
        EXPECT_NE(toplevel->getPublicProperty(icon, text("bitmaps")), shown);
        toplevel->setPublicProperty(icon, text("menu"), menu);
        EXPECT_EQ(toplevel->getPublicProperty(icon, text("menu")), vm::kNullObjectAtom);
    }
    const vm::Atom dock = construct(Block::ClassId::DockIcon, {});
    EXPECT_EQ(invoke(static_cast<vm::VMObject*>(vm::atomPointer(dock)), "bounce", {vm::kNullObjectAtom}), vm::kUndefinedAtom)
        << "no platform icon: nothing, not even the null check";
    const vm::Atom tray = construct(Block::ClassId::SystemTrayIcon, {});
    EXPECT_TRUE(vm::atomIsNull(toplevel->getPublicProperty(tray, text("tooltip"))));
    toplevel->setPublicProperty(tray, text("tooltip"), text("Ravelmoor")->toAtom());
    EXPECT_EQ(textOf(toplevel->getPublicProperty(tray, text("tooltip"))), "Ravelmoor");
    const vm::Atom trayClass = toplevel->playerClass(Block::ClassId::SystemTrayIcon)->toAtom();
    const vm::Atom tipLength = toplevel->getPublicProperty(trayClass, text("MAX_TIP_LENGTH"));
    EXPECT_EQ(core->atomToNumber(tipLength), 63);
}

TEST_F(NativeApplicationTest, TheStoragePathEndsInTheIdsAndLocalStore)
{
    EXPECT_EQ(application()->storagePath(), "");
    services.storageBase = "/data/Library/Application Support";
    services.publisher = "0123456789ABCDEF0123456789ABCDEF01234567.1";
    EXPECT_EQ(application()->storagePath(),
              "/data/Library/Application Support/org.example.game.0123456789ABCDEF0123456789ABCDEF01234567.1/Local Store");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(application()->toAtom(), text("applicationID"))), "org.example.game");
}

TEST_F(NativeApplicationTest, UserIdleListenersShareOnePresenceTimer)
{
    vm::VMObject* first = listener("first");
    vm::VMObject* second = listener("second");
    listen("userPresent", "present");
    EXPECT_EQ(application()->presenceChangeTimer(), nullptr);
    invoke(application(), "addEventListener", {text("userIdle")->toAtom(), first->toAtom()});
    vm::VMObject* timer = application()->presenceChangeTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(core->atomToNumber(get(timer, "delay")), 300000);
    EXPECT_EQ(get(timer, "running"), vm::kTrueAtom);
    invoke(application(), "addEventListener", {text("userIdle")->toAtom(), second->toAtom()});
    EXPECT_EQ(application()->presenceChangeTimer(), timer);
    invoke(application(), "removeEventListener", {text("userIdle")->toAtom(), first->toAtom()});
    EXPECT_EQ(application()->presenceChangeTimer(), timer);
    invoke(application(), "removeEventListener", {text("userIdle")->toAtom(), second->toAtom()});
    EXPECT_EQ(application()->presenceChangeTimer(), nullptr);
    EXPECT_EQ(get(timer, "running"), vm::kFalseAtom);
    invoke(application(), "removeEventListener", {text("userIdle")->toAtom(), second->toAtom()});
    EXPECT_EQ(application()->presenceListeners, 0);
}

TEST_F(NativeApplicationTest, ThePresenceCheckReportsIdleOnceAndPresenceOnTheNextInput)
{
    using Check = NativeApplicationObject;
    struct Case {
        bool idle;
        int32_t sinceInput;
        Check::PresenceEvent event;
        int32_t nextDelayMs;
    };
    const Case cases[] = {
        {false, 300, Check::kUserIdle, 500},        {false, 100, Check::kNoPresenceEvent, 200000},
        {true, 400, Check::kNoPresenceEvent, 500},  {true, 0, Check::kUserPresent, 300000},
        // This device reports no input time: the check waits out the threshold again.
        {false, -1, Check::kNoPresenceEvent, 301000},
    };
    for (const Case& c : cases) {
        const Check::PresenceCheck check = Check::checkPresence(c.idle, c.sinceInput, 300);
        EXPECT_EQ(check.event, c.event) << c.idle << " " << c.sinceInput;
        EXPECT_EQ(check.nextDelayMs, c.nextDelayMs) << c.idle << " " << c.sinceInput;
    }
}

TEST_F(NativeApplicationTest, TheDevicesIdleCheckHearsNoInputTimeAndReportsNothing)
{
    set("idleThreshold", core->intToAtom(5));
    listen("userIdle", "idle");
    runTimersFor(5001);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(core->atomToNumber(get(application()->presenceChangeTimer(), "delay")), 6000);
}

TEST_F(NativeApplicationTest, AnInvokeFromTheShellCarriesItsArgumentsAndReachesLateListeners)
{
    std::vector<std::string> seen;
    vm::VMObject* early = scriptFunction([&](int32_t, vm::Atom* argv) {
        vm::VMObject* event = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
        vm::VMObject* arguments = static_cast<vm::VMObject*>(vm::atomPointer(get(event, "arguments")));
        seen.push_back(textOf(get(event, "type")) + " " + textOf(get(event, "reason")) + " " + textOf(arguments->getUintProperty(0)) +
                       " " + std::to_string(vm::atomIsNull(arguments->getUintProperty(1))) + " " +
                       textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "currentDirectory"))), "nativePath")));
    });
    invoke(application(), "addEventListener", {text("invoke")->toAtom(), early->toAtom()});
    runTimersFor(20);
    // An invoke is not cancelable: no listener prevents it.
    EXPECT_FALSE(application()->dispatchInvoke({"game.save", nullptr}, nullptr));
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(seen, std::vector<std::string> {"invoke standard game.save 1 /"});
    listen("invoke", "late");
    runTimersFor(20);
    EXPECT_EQ(heard, std::vector<std::string> {"late invoke"});

    invoke(application(), "addEventListener",
           {text("invoke")->toAtom(), scriptFunction([&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); })->toAtom()});
    runTimersFor(20);
    traces.clear();
    EXPECT_FALSE(application()->dispatchInvoke({}, "login"));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("1034"), std::string::npos) << traces[0];
    EXPECT_EQ(seen.back(), "invoke login undefined 0 /");
}

// The device has no menus, windows, login items or default applications: fixed answers,
// settings ignored, and no request reaches an extension check.
TEST_F(NativeApplicationTest, TheDevicesDesktopFeaturesAnswerFixedValues)
{
    NativeApplicationObject* app = application();
    vm::ClassClosure* type = toplevel->playerClass(Block::ClassId::NativeApplication);
    EXPECT_EQ(get(type, "supportsDefaultApplication"), vm::kFalseAtom);
    EXPECT_EQ(get(type, "supportsStartAtLogin"), vm::kFalseAtom);
    EXPECT_EQ(textOf(get(app, "runtimeVersion")), "19.0.0.241");
    EXPECT_EQ(core->atomToNumber(get(app, "runtimePatchLevel")), 0);
    set("menu", construct(Block::ClassId::NativeMenu, {}));
    EXPECT_TRUE(vm::atomIsNull(get(app, "menu")));
    set("autoExit", vm::kFalseAtom);
    EXPECT_EQ(get(app, "autoExit"), vm::kTrueAtom);
    set("startAtLogin", vm::kTrueAtom);
    EXPECT_EQ(get(app, "startAtLogin"), vm::kFalseAtom);
    EXPECT_TRUE(vm::atomIsNull(get(app, "activeWindow")));
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(get(app, "openedWindows")))->getLengthProperty(), 0u);
    EXPECT_EQ(errorOf([&] { invoke(app, "activate", {}); }), "");
    EXPECT_EQ(invoke(app, "performKeyEquivalent", {construct(Block::ClassId::KeyboardEvent, {text("keyDown")->toAtom()})}),
              vm::kFalseAtom);
    // Not even an extension the descriptor cannot know is looked at.
    EXPECT_TRUE(vm::atomIsNull(invoke(app, "getDefaultApplication", {text("tarnyx")->toAtom()})));
    EXPECT_EQ(invoke(app, "isSetAsDefaultApplication", {text("tarnyx")->toAtom()}), vm::kFalseAtom);
    EXPECT_EQ(errorOf([&] {
                  invoke(app, "setAsDefaultApplication", {text("tarnyx")->toAtom()});
                  invoke(app, "removeAsDefaultApplication", {text("tarnyx")->toAtom()});
              }),
              "");
    EXPECT_EQ(errorOf([&] { invoke(app, "exit", {core->intToAtom(3)}); }), "") << "the device does not let it exit";

    set("executeInBackground", vm::kTrueAtom);
    EXPECT_TRUE(services.background);
    EXPECT_EQ(get(app, "executeInBackground"), vm::kTrueAtom);

    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    EXPECT_NE(errorOf([&] { invoke(app, "exit", {}); }).find("1513"), std::string::npos) << "a worker's script ends";
    player->rootPlayer = player.get();
}

TEST_F(NativeApplicationTest, TheDescriptorIsTheShellsXmlAndTheDeviceHasNoIcon)
{
    NativeApplicationObject* app = application();
    EXPECT_TRUE(vm::atomIsNull(get(app, "applicationDescriptor")));
    EXPECT_TRUE(vm::atomIsNull(get(app, "icon")));
    app->setApplicationDescriptor("<application><id>org.example.game</id><versionNumber>1.2</versionNumber></application>", "1.2");
    const vm::Atom descriptor = get(app, "applicationDescriptor");
    EXPECT_EQ(textOf(descriptor),
              "<application>\n  <id>org.example.game</id>\n  <versionNumber>1.2</versionNumber>\n</application>");
    EXPECT_EQ(get(app, "applicationDescriptor"), descriptor) << "the same XML at every read";
    EXPECT_EQ(app->applicationVersion(), "1.2");
}

TEST_F(NativeApplicationTest, TheApplicationTakesTheShellsDescriptorWhenItIsMade)
{
    services.descriptorText = "<application><versionNumber>2.5</versionNumber></application>";
    services.descriptorVersion = "2.5";
    NativeApplicationObject* app = application();
    EXPECT_EQ(textOf(get(app, "applicationDescriptor")), "<application>\n  <versionNumber>2.5</versionNumber>\n</application>");
    EXPECT_EQ(app->applicationVersion(), "2.5");
}

TEST_F(NativeApplicationTest, TheLaunchedFileIsTheContentTheShellStarted)
{
    services.launchedPath = "/data/Application/Ravelmoor.app/game.swf";
    vm::VMObject* file = application()->launchedFile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(toplevel->atomIsType(file->toAtom(), toplevel->playerClass(Block::ClassId::File)->instanceTraits()));
    EXPECT_EQ(textOf(get(file, "nativePath")), services.launchedPath);
    application()->setLaunchedFile(nullptr);
    EXPECT_EQ(application()->launchedFile(), nullptr);
}

TEST_F(NativeApplicationTest, ADescriptorThatIsNoXmlLeavesItNullWithoutFailingTheRead)
{
    services.descriptorText = "<application><id>";
    services.descriptorVersion = "1.0";
    const std::string error = errorOf([&] { application(); });
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(vm::atomIsNull(get(application(), "applicationDescriptor")));
}

// The application hears every key last in both phases; with no menu a key goes on unhandled.
TEST_F(NativeApplicationTest, KeyEquivalentsListenLastAndLeaveKeysWithoutAMenuAlone)
{
    NativeApplicationObject* app = application();
    EXPECT_TRUE(app->hasEventListener(text("keyDown")));
    std::vector<std::string> order;
    vm::VMObject* first = scriptFunction([&](int32_t, vm::Atom*) { order.push_back("listener"); });
    invoke(app, "addEventListener", {text("keyDown")->toAtom(), first->toAtom(), vm::kFalseAtom, core->intToAtom(-100)});
    vm::VMObject* key = static_cast<vm::VMObject*>(
        vm::atomPointer(construct(Block::ClassId::KeyboardEvent, {text("keyDown")->toAtom(), vm::kTrueAtom, vm::kTrueAtom})));
    EXPECT_EQ(invoke(app, "dispatchEvent", {key->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(order, std::vector<std::string> {"listener"});
    EXPECT_FALSE(static_cast<EventObject*>(key)->propagationStopped());
    EXPECT_TRUE(traces.empty());
}

// A menu's key equivalent goes to the registered handler with (menu, event, -1); false when it
// answers false or throws.
TEST_F(NativeApplicationTest, AMenuKeyEquivalentAsksTheRegisteredHandler)
{
    NativeApplicationObject* app = application();
    vm::VMObject* menu = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::NativeMenu, {})));
    vm::VMObject* key = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::KeyboardEvent, {text("keyDown")->toAtom()})));
    bool throws = false;
    vm::Atom answer = vm::kUndefinedAtom;
    std::vector<vm::Atom> received;
    vm::VMObject* handler = answeringFunction([&](int32_t argc, vm::Atom* argv) {
        received.assign(argv + 1, argv + 1 + argc);
        if (throws)
            toplevel->throwTypeError(1034);
        return answer;
    });
    app->registerClosures(handler);
    EXPECT_TRUE(app->_menuPerformKeyEquivalent(menu, key)) << "any answer but false handles the key";
    EXPECT_EQ(received, (std::vector<vm::Atom> {menu->toAtom(), key->toAtom(), core->intToAtom(-1)}));
    answer = vm::kFalseAtom;
    EXPECT_FALSE(app->_menuPerformKeyEquivalent(menu, key));
    answer = vm::kTrueAtom;
    throws = true;
    EXPECT_FALSE(app->_menuPerformKeyEquivalent(menu, key));
    EXPECT_TRUE(traces.empty()) << "what the handler throws is dropped";
}

} // namespace
} // namespace api::testing
