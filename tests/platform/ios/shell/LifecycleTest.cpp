#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionRecord.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/location/LocationManager.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/ImageView.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTApplication.h"
#include "platform/ios/shell/CTDefaultImageViewController.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTWindow.h"
#include "platform/ios/shell/RuntimeServices.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "player/core/CTGlobals.h"
#include "player/core/NetworkASyncMessageImpl.h"
#include "player/core/SensorEventSource.h"
#include "player/core/VirtualGlobals.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace platform {
namespace {

using testing::runPython;

class LifecycleTest : public testing::ShellTest
{
protected:
    void TearDown() override
    {
        ui::Application::shared().setDelegate(nullptr);
        TarnyxRuntime::destroyInstance();
        controller.reset();
        ShellTest::TearDown();
    }

    // A movie file with the prefix and version; its body is zlib data for "CWS".
    void writeMovie(const std::string& name, const char* prefix, int version)
    {
        runPython(std::string("import zlib, struct\nbody = struct.pack('<I', 30) + zlib.compress(b'\\0' * 22)\n"
                              "open(sys.argv[1], 'wb').write(b'") +
                      prefix + "' + bytes([" + std::to_string(version) + "]) + body)",
                  bundlePath + "/" + name);
    }

    // The first turn (launch and activation), then the second (entry into the script engine).
    void launch(std::vector<std::string> arguments, bool enter = true, const ui::ApplicationDelegate::LaunchOptions& options = {})
    {
        controller = std::make_unique<CTAppController>(std::move(arguments), services);
        ui::Application::shared().setDelegate(controller.get());
        ui::Application::shared().launch(options);
        if (CTPlayer* made = controller->player())
            made->eventListeners.push_back(&playerEvents);
        if (enter)
            nextTurn();
    }

    void nextTurn()
    {
        ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    }

    int count(const std::string& call) const { return int(std::count(services.calls.begin(), services.calls.end(), call)); }
    bool called(const std::string& prefix) const
    {
        return std::any_of(services.calls.begin(), services.calls.end(),
                           [&prefix](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }
    CTPlayer& player() { return *controller->player(); }
    ui::Application& application() { return ui::Application::shared(); }

    RecordingRuntimeServices services;
    // The platform events the player forwards to its native listeners, as lines among the calls.
    struct PlayerEvents final : player::CorePlayer::EventListener
    {
        std::vector<std::string>& calls;
        explicit PlayerEvents(std::vector<std::string>& calls) : calls(calls) {}
        void playerEvent(int32_t event, const void*) override { calls.push_back("playerEvent " + std::to_string(event)); }
    } playerEvents{services.calls};
    std::unique_ptr<CTAppController> controller;
};

TEST_F(LifecycleTest, LaunchArgumentsReachTheInitialInvoke)
{
    struct Case
    {
        std::vector<std::string> process;
        std::vector<std::string> args;
        const char* invoke;
    };
    const Case cases[] = {
        {{"app", "-RegisterForSystemEvents", "x"}, {"app", "x"}, "invoke standard"},
        {{"app"}, {"app"}, "invoke standard"},
        {{"app", "x", "--", "a", "b"}, {"app", "x", "--", "a", "b"}, "invoke standard a b"},
    };
    for (const Case& c : cases) {
        services.calls.clear();
        resetShellState();
        launch(c.process);
        EXPECT_EQ(CTAppDescriptor::activeDescriptor().args, c.args);
        EXPECT_TRUE(controller->haveEnteredQvm());
        controller->rootMoviePlayable();
        controller->rootMoviePlayable();
        EXPECT_EQ(count(c.invoke), 1) << c.invoke;
        ui::Application::shared().setDelegate(nullptr);
        TarnyxRuntime::destroyInstance();
        controller.reset();
    }
}

TEST_F(LifecycleTest, TheNativeWindowClosesAtOnceWhileTheSystemEndsTheApplication)
{
    launch({});
    ASSERT_EQ(player().appController, controller.get());
    int closes = 0;
    CTWindow window(&player(), [&](CTWindow&) { ++closes; });
    controller->setInSystemInitiatedExitSequence(true);
    window.close();
    EXPECT_TRUE(window.isClosed());
    EXPECT_EQ(closes, 1);
    controller->setInSystemInitiatedExitSequence(false);
}

TEST_F(LifecycleTest, UrlBeforeEntryOnlyInTheInitialInvoke)
{
    useInfo(std::string("{'CTInitialWindowContent': 'game.swf', 'CTNamespaceURI': '") + CTAppDescriptor::kNamespaceBase +
            "19.0'}");
    writeMovie("game.swf", "CWS", 30);
    launch({"app"}, false);
    std::string source = "com.example.mail";
    controller->openURL(application(), "game://first", &source, nullptr);
    controller->openURL(application(), "game://second", &source, nullptr);
    EXPECT_FALSE(called("invoke"));
    nextTurn();
    controller->rootMoviePlayable();
    EXPECT_EQ(count("invoke openUrl game://second com.example.mail null"), 1);
    EXPECT_FALSE(called("invoke openUrl game://first"));

    controller->openURL(application(), "game://later", nullptr, nullptr);
    EXPECT_EQ(count("invoke openUrl game://later null null"), 1);
}

TEST_F(LifecycleTest, WebBrowsingActivitiesOpenTheirPage)
{
    useInfo(std::string("{'CTInitialWindowContent': 'game.swf', 'CTNamespaceURI': '") + CTAppDescriptor::kNamespaceBase +
            "19.0'}");
    writeMovie("game.swf", "CWS", 30);
    launch({"app"}, false);
    const std::string browsing = ui::Application::kUserActivityTypeBrowsingWeb;
    EXPECT_TRUE(controller->continueUserActivity(application(), browsing, "https://example.com/early"));
    EXPECT_TRUE(controller->continueUserActivity(application(), "com.example.handoff", "https://example.com/other"));
    nextTurn();
    controller->rootMoviePlayable();
    EXPECT_EQ(count("invoke openUrl https://example.com/early null null"), 1);

    controller->continueUserActivity(application(), browsing, "https://example.com/later");
    EXPECT_EQ(count("invoke openUrl https://example.com/later"), 1);
    player().apiVersion = 13;
    controller->continueUserActivity(application(), browsing, "https://example.com/older");
    EXPECT_EQ(count("invoke - https://example.com/older"), 1);
    EXPECT_FALSE(called("invoke openUrl https://example.com/other"));
}

TEST_F(LifecycleTest, UrlBelowApiLevel25HasOneArgumentAndNoReason)
{
    useInfo("{'CTInitialWindowContent': 'game.swf'}");
    writeMovie("game.swf", "FWS", 30);
    launch({"app"}, false);
    controller->openURL(application(), "game://early", nullptr, nullptr);
    nextTurn();
    EXPECT_EQ(player().apiVersion, 13);
    controller->rootMoviePlayable();
    EXPECT_EQ(count("invoke standard game://early"), 1);
    controller->openURL(application(), "game://later", nullptr, nullptr);
    EXPECT_EQ(count("invoke - game://later"), 1);
}

TEST_F(LifecycleTest, MovieVersionSetsTheContentApiLevel)
{
    useInfo(std::string("{'CFBundleIdentifier': 'org.example.Game', 'CTInitialWindowContent': 'game.swf', "
                        "'CTMaxSWFMajorVersion': 30, 'CTNamespaceURI': '") +
            CTAppDescriptor::kNamespaceBase + "19.0', 'Extensions': ['ext.one', 'ext.missing', 'ext.broken']}");
    writeMovie("game.swf", "CWS", 21);
    std::string extension = bundlePath + "/META-INF/Tarnyx/extensions/ext.one/META-INF/TNE";
    ASSERT_EQ(std::system(("mkdir -p '" + extension + "'").c_str()), 0);
    testing::writeText(extension + "/extension.xml",
                       "<extension><platforms><platform name=\"default\"/><platform name=\"iPhone-ARM\"/></platforms></extension>");
    ASSERT_EQ(std::system(("mkdir -p '" + extension + "/iPhone-ARM'").c_str()), 0);
    testing::writeText(extension + "/iPhone-ARM/library.swf", "LIB");
    std::string broken = bundlePath + "/META-INF/Tarnyx/extensions/ext.broken/META-INF/TNE";
    ASSERT_EQ(std::system(("mkdir -p '" + broken + "'").c_str()), 0);
    testing::writeText(broken + "/extension.xml", "<extension><platforms></extension>");
    extensions::ExtensionRegistry registry(nullptr, false);
    extensions::ExtensionRegistry::setProcess(&registry);
    ::testing::internal::CaptureStderr();
    launch({"app"});
    std::string log = ::testing::internal::GetCapturedStderr();
    // One line for each descriptor that cannot be used, naming its file.
    EXPECT_NE(log.find("Extension ext.missing skipped: " + bundlePath +
                       "/META-INF/Tarnyx/extensions/ext.missing/META-INF/TNE/extension.xml: missing\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("Extension ext.broken skipped: " + broken + "/extension.xml: not well-formed XML"),
              std::string::npos) << log;
    EXPECT_EQ(player().apiVersion, 31);
    EXPECT_EQ(count("load app:/game.swf"), 1);
    EXPECT_EQ(count("securityContext app:/game.swf 30 application"), 1);
    EXPECT_EQ(count("securityContext " + std::string(TarnyxRuntime::kRuntimeUrl) + " 19 runtime"), 1);
    extensions::ExtensionRegistry::setProcess(nullptr);
    ASSERT_NE(registry.findExtension("ext.one"), nullptr);
    EXPECT_EQ(registry.findExtension("ext.one")->directory, bundlePath + "/META-INF/Tarnyx/extensions/ext.one");
    EXPECT_EQ(registry.findExtension("ext.missing"), nullptr);
    EXPECT_EQ(registry.findExtension("ext.broken"), nullptr);
    EXPECT_EQ(count("identity org.example.Game 19.0.0.241"), 1);
}

// Each listed extension's library loads, as a movie of the application named after it, before the
// root movie; only an extension whose library loaded is registered, and a record the program made
// first is kept.
TEST_F(LifecycleTest, ListedExtensionsLoadTheirLibrariesBeforeTheRootMovie)
{
    useInfo("{'CTInitialWindowContent': 'game.swf', 'Extensions': ['ext.device', 'ext.deployed', 'ext.bare', 'ext.linked']}");
    writeMovie("game.swf", "CWS", 21);
    const std::string extensionsFolder = bundlePath + "/META-INF/Tarnyx/extensions";
    const struct {
        const char* id;
        const char* platform;
        const char* deployment;
        const char* library;
    } listed[] = {
        {"ext.device", "iPhone-ARM", "", "DEVICE"},
        {"ext.deployed", "default", "<applicationDeployment/>", "DEPLOYED"},
        {"ext.bare", "iPhone-ARM", "", nullptr},
        {"ext.linked", "iPhone-ARM", "", "LINKED"},
    };
    for (const auto& entry : listed) {
        const std::string tne = extensionsFolder + "/" + entry.id + "/META-INF/TNE";
        ASSERT_EQ(std::system(("mkdir -p '" + tne + "/" + entry.platform + "'").c_str()), 0);
        testing::writeText(tne + "/extension.xml", std::string("<extension><platforms><platform name=\"") + entry.platform + "\">" +
                                                       entry.deployment + "<initializer>init</initializer></platform></platforms></extension>");
        if (entry.library)
            testing::writeText(tne + "/" + entry.platform + "/library.swf", entry.library);
    }
    extensions::ExtensionRegistry registry(nullptr, false);
    registry.registerExtension("ext.linked", "/linked", false, "", "linkedInit", "");
    extensions::ExtensionRegistry::setProcess(&registry);
    launch({"app"});
    extensions::ExtensionRegistry::setProcess(nullptr);

    const auto position = [this](const std::string& call) {
        return std::find(services.calls.begin(), services.calls.end(), call) - services.calls.begin();
    };
    EXPECT_EQ(count("securityContext app:/ext.device 19 application"), 1);
    EXPECT_EQ(count("library app:/ext.device DEVICE"), 1);
    EXPECT_EQ(count("library app:/ext.deployed DEPLOYED"), 1);
    EXPECT_EQ(count("library app:/ext.linked LINKED"), 1);
    EXPECT_FALSE(called("library app:/ext.bare"));
    EXPECT_LT(position("library app:/ext.linked LINKED"), position("load app:/game.swf"));

    ASSERT_NE(registry.findExtension("ext.device"), nullptr);
    EXPECT_EQ(registry.findExtension("ext.device")->directory, extensionsFolder + "/ext.device");
    ASSERT_NE(registry.findExtension("ext.deployed"), nullptr);
    EXPECT_EQ(registry.findExtension("ext.deployed")->directory, "file://" + extensionsFolder + "/ext.deployed/");
    EXPECT_EQ(registry.findExtension("ext.bare"), nullptr) << "no library, no record";
    EXPECT_EQ(registry.findExtension("ext.linked")->initializerName, "linkedInit");

    // A library the player cannot load registers nothing.
    services.librariesLoad = false;
    services.calls.clear();
    extensions::ExtensionRegistry later(nullptr, false);
    extensions::ExtensionRegistry::setProcess(&later);
    ui::Application::shared().setDelegate(nullptr);
    TarnyxRuntime::destroyInstance();
    controller.reset();
    resetShellState();
    launch({"app"});
    extensions::ExtensionRegistry::setProcess(nullptr);
    EXPECT_EQ(count("library app:/ext.device DEVICE"), 1);
    EXPECT_EQ(later.findExtension("ext.device"), nullptr);
}

// A movie the program plays in place of the descriptor's content gives the level its own version.
TEST_F(LifecycleTest, AProgramSuppliedMovieSetsTheApiLevelByItsOwnVersion)
{
    useInfo(std::string("{'CTInitialWindowContent': 'game.swf', 'CTNamespaceURI': '") + CTAppDescriptor::kNamespaceBase + "4.0'}");
    writeMovie("game.swf", "CWS", 30);
    writeMovie("given.swf", "FWS", 10);
    services.programMovie = bundlePath + "/given.swf";
    launch({"app"});
    EXPECT_EQ(player().apiVersion, 9) << "the descriptor's content would give 35";
}

TEST_F(LifecycleTest, NewerMovieIsRefusedAndNothingLoads)
{
    useInfo("{'CTInitialWindowContent': 'game.swf'}");
    writeMovie("game.swf", "FWS", 31);
    launch({"app"});
    EXPECT_EQ(count("event error 3311"), 1);
    EXPECT_FALSE(called("load"));
    EXPECT_FALSE(called("window"));
    EXPECT_EQ(player().apiVersion, 50);
}

TEST_F(LifecycleTest, MissingDescriptorSkipsTheContent)
{
    services.descriptorReadable = false;
    launch({"app"});
    EXPECT_FALSE(called("identity"));
    EXPECT_FALSE(called("load"));
}

TEST_F(LifecycleTest, ResignationAndActivation)
{
    useInfo("{'CTPushNotificationEnabled': True}");
    launch({"app"});
    services.calls.clear();
    application().reset();
    controller->didBecomeActive(application());
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(application().log(), std::vector<std::string>{"setApplicationIconBadgeNumber 0"});

    controller->willResignActive(application());
    controller->willResignActive(application());
    EXPECT_EQ(count("playerEvent 7"), 1);
    EXPECT_EQ(count("soundInactive 1"), 1);
    EXPECT_FALSE(player().applicationActive);
    controller->didBecomeActive(application());
    EXPECT_TRUE(player().applicationActive);
    EXPECT_EQ(count("playerEvent 8"), 1);
    EXPECT_EQ(count("soundInactive 0"), 1);
    EXPECT_EQ(count("invoke -"), 1);
}

TEST_F(LifecycleTest, ResignationDrawsTheStageOnceItsIntervalPassedUnlessTheDebuggerAlertIsUp)
{
    launch({"app"});
    CTPlayer& stage = player();
    stage.movieContent();
    stage.minRenderInterval = 100;
    struct Case
    {
        int32_t sinceDrawing;
        bool alert;
        bool drawn;
    };
    for (const Case& c : {Case{99, false, false}, Case{100, false, true}, Case{500, true, false}}) {
        stage.debuggerAlertShowing = c.alert;
        const int32_t drawnAt = stage.lastRenderTime = stage.clockMs();
        advanceMs(c.sinceDrawing);
        controller->willResignActive(application());
        controller->didBecomeActive(application());
        EXPECT_EQ(stage.lastRenderTime, c.drawn ? drawnAt + c.sinceDrawing : drawnAt) << c.sinceDrawing << " " << c.alert;
    }
    stage.debuggerAlertShowing = false;
}

TEST_F(LifecycleTest, FromVersion14ResignationAndActivationRestartTheFramePump)
{
    launch({"app"});
    CTStageView view({0, 0, 768, 1024}, nullptr);
    view.stopAnimation();
    player().stageView = &view;
    for (int32_t version : {13, 14}) {
        player().rootContentVersion = version;
        controller->willResignActive(application());
        EXPECT_EQ(view.usesAnimationTimer(), version == 14) << version;
        controller->didBecomeActive(application());
        EXPECT_EQ(view.usesDisplayLink(), version == 14) << version;
        EXPECT_FALSE(view.usesAnimationTimer()) << version;
        view.stopAnimation();
    }
    player().stageView = nullptr;
}

TEST_F(LifecycleTest, BackgroundOutcomes)
{
    struct Case
    {
        const char* info;
        int32_t playingSounds;
        bool executeInBackground;
        bool suspended;
        bool task;
    };
    const Case cases[] = {
        {"{'UIBackgroundModes': ['audio']}", 0, false, true, false},
        {"{'UIBackgroundModes': ['audio']}", 1, false, false, false},
        {"{'UIApplicationExitsOnSuspend': True}", 0, false, false, false},
        {"{}", 0, true, false, true},
    };
    services.mixer = true;
    for (const Case& c : cases) {
        useInfo(c.info);
        services.calls.clear();
        launch({"app"});
        player().activeSoundCount = c.playingSounds;
        player().executeInBackground = c.executeInBackground;
        controller->didEnterBackground(application());
        // Sound allowed to go on puts the mixer in its background mode until the return.
        const bool soundGoesOn = !c.suspended && c.playingSounds > 0;
        EXPECT_EQ(count("mixerBackground 1"), soundGoesOn ? 1 : 0) << c.info;
        EXPECT_EQ(count("playerEvent 7"), 1) << c.info;
        EXPECT_EQ(count("event suspend"), c.suspended ? 1 : 0) << c.info;
        EXPECT_EQ(player().paused, c.suspended) << c.info;
        EXPECT_EQ(controller->isBackgroundTaskRunning(), c.task) << c.info;
        if (c.task) {
            // The system ends the background time: the player is suspended then.
            application().expireBackgroundTasks();
            EXPECT_EQ(count("event suspend"), 1);
            EXPECT_FALSE(controller->isBackgroundTaskRunning());
        }
        controller->didBecomeActive(application());
        EXPECT_EQ(count("mixerBackground 0"), soundGoesOn ? 1 : 0) << c.info;
        EXPECT_FALSE(player().paused) << c.info;
        ui::Application::shared().setDelegate(nullptr);
        TarnyxRuntime::destroyInstance();
        controller.reset();
    }
}

// The "location" background mode keeps the application running only while script listens for
// locations, and from iOS 7 only while the location source is not muted.
TEST_F(LifecycleTest, LocationUpdatesKeepTheApplicationRunningOnlyWhileHeard)
{
    struct Listener final : player::SensorObject
    {
        using SensorObject::SensorObject;
        void handReading(const player::SensorEventInfo&) override {}
    };
    struct Case
    {
        const char* what;
        const char* systemVersion;
        bool listened;
        // The device's answer to the permission request: 3 allows, 2 denies (muted).
        int32_t authorization;
        bool suspended;
    };
    const Case cases[] = {
        {"nobody listens", "7.1.2", false, cl::kAuthorizationStatusAuthorizedAlways, true},
        {"heard", "7.1.2", true, cl::kAuthorizationStatusAuthorizedAlways, false},
        {"heard but muted", "7.1.2", true, cl::kAuthorizationStatusDenied, true},
        {"muting counts only from iOS 7", "6.1", true, cl::kAuthorizationStatusDenied, false},
    };
    for (const Case& c : cases) {
        profile().systemVersion = c.systemVersion;
        useInfo("{'UIBackgroundModes': ['location']}");
        services.calls.clear();
        launch({"app"});
        player::CTGlobals& globals = *player().globals();
        cl::LocationManager::reset();
        cl::LocationManager::answerAuthorization(c.authorization);
        player::SensorEventSource* location = globals.virtualGlobals->geolocationSource();
        std::optional<Listener> listener;
        if (c.listened) {
            listener.emplace(location);
            location->addSensorObject(&*listener);
        }
        controller->didEnterBackground(application());
        EXPECT_EQ(count("event suspend"), c.suspended ? 1 : 0) << c.what;
        EXPECT_EQ(player().paused, c.suspended) << c.what;
        if (listener)
            location->removeSensorObject(&*listener);
        ui::Application::shared().setDelegate(nullptr);
        TarnyxRuntime::destroyInstance();
        controller.reset();
    }
    cl::LocationManager::reset();
}

// Entering the background with the soft keyboard up keeps the edited text in view, before the
// rest of the step decides anything (here: the process ends on suspend); with it down nothing
// scrolls.
TEST_F(LifecycleTest, TheEditedTextStaysInViewWhenTheApplicationGoesToTheBackground)
{
    struct KeyboardClient final : coreplayer::ViewClient
    {
        using ViewClient::ViewClient;
        bool isSoftKeyboardActive() override { return keyboardUp; }
        void scrollEditTextIntoView() override { ++scrolls; }
        bool keyboardUp = false;
        int scrolls = 0;
    };
    for (bool up : {false, true}) {
        useInfo("{'UIApplicationExitsOnSuspend': True}");
        launch({"app"});
        CTStageView stage({0, 0, 320, 480}, nullptr);
        player().createViewAndWindow(stage);
        auto made = std::make_unique<KeyboardClient>(player().view());
        KeyboardClient& client = *made;
        client.keyboardUp = up;
        player().view()->setClient(std::move(made));
        controller->didEnterBackground(application());
        EXPECT_EQ(client.scrolls, up ? 1 : 0);
        ui::Application::shared().setDelegate(nullptr);
        TarnyxRuntime::destroyInstance();
        controller.reset();
    }
}

TEST_F(LifecycleTest, TheLaunchImageShowsUntilTheStageIsFirstShown)
{
    testing::writeText(bundlePath + "/Default.png", "");
    useInfo("{'CFBundleIdentifier': 'org.example.Game', 'CFBundleExecutable': 'Game'}");
    launch({"app"}, false);
    CTDefaultImageViewController* launchImage = controller->defaultImageViewController();
    ASSERT_NE(launchImage, nullptr);
    ASSERT_NE(launchImage->defaultImageView(), nullptr);
    EXPECT_EQ(launchImage->defaultImageView()->imageName(), CTAppDescriptor::activeDescriptor().currentLaunchImage().name);
    EXPECT_EQ(controller->orientationAtLaunchEnd(), 1);
    nextTurn();
    EXPECT_EQ(CTApplication::shared().platformPlayer(), controller->player()) << "the application object knows the player from entry";

    // A turn of the device before the first frame is only written down.
    CTStandaloneViewController root;
    root.setApplicationDelegate(controller.get());
    ui::Device::setOrientation(ui::Device::current().orientation() == 2 ? 4 : 2);
    EXPECT_EQ(controller->orientationAtLaunchEnd(), ui::Device::current().orientation());
    EXPECT_NE(controller->orientationAtLaunchEnd(), 1);
    EXPECT_EQ(root.orientation(), 1) << "the interface stays";
    EXPECT_FALSE(launchImage->listeningForRotation());

    root.stageDidLoad();
    nextTurn();
    EXPECT_TRUE(root.isStageLoaded());
    EXPECT_EQ(controller->defaultImageViewController(), nullptr) << "released once the stage shows";
    EXPECT_FALSE(CTApplication::shared().sendAction("copy:", nullptr, nullptr));
    CTApplication::shared().setPlatformPlayer(nullptr);
}

TEST_F(LifecycleTest, TheWindowShowsTheLaunchImageUntilTheStandaloneControllerTakesItOverToTheFirstFrame)
{
    testing::writeText(bundlePath + "/Default.png", "");
    useInfo("{'CFBundleIdentifier': 'org.example.Game', 'CFBundleExecutable': 'Game'}");
    ui::Window window(cg::Rect {});
    controller = std::make_unique<CTAppController>(std::vector<std::string> {"app"}, services);
    controller->setWindow(&window);
    application().setDelegate(controller.get());
    application().launch({});
    CTDefaultImageViewController* launchImage = controller->defaultImageViewController();
    ASSERT_NE(launchImage, nullptr);
    ui::ImageView* image = launchImage->defaultImageView();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(window.rootViewController(), launchImage);
    EXPECT_EQ(image->superview(), &window);
    EXPECT_TRUE(window.isKeyWindow());
    const ui::Size screen = ui::Screen::main().bounds();
    EXPECT_EQ(window.frame(), (cg::Rect {0, 0, screen.width, screen.height}));
    nextTurn();

    // The launch ended turned: the stage's controller starts so, and the image stops following the device.
    EXPECT_TRUE(launchImage->listeningForRotation());
    controller->storeLaunchOrientation(4);
    CTStandaloneViewController root;
    controller->showController(root);
    EXPECT_EQ(root.orientation(), 4);
    EXPECT_FALSE(launchImage->listeningForRotation());
    EXPECT_EQ(controller->controller(), &root);
    EXPECT_EQ(window.rootViewController(), &root);
    EXPECT_EQ(root.view()->superview(), &window);
    ASSERT_FALSE(root.view()->subviews().empty());
    EXPECT_EQ(root.view()->subviews().back(), image) << "the launch image stays in front of the stage";
    EXPECT_EQ(launchImage->defaultImageView(), nullptr);
    EXPECT_EQ(image->hitTest({1, 1}, nullptr), nullptr) << "touches go through to the stage";

    root.stageDidLoad();
    nextTurn();
    EXPECT_TRUE(root.isStageLoaded());
    EXPECT_EQ(std::find(root.view()->subviews().begin(), root.view()->subviews().end(), image), root.view()->subviews().end());
    EXPECT_EQ(controller->defaultImageViewController(), nullptr);
    controller->setController(nullptr);
    controller->setWindow(nullptr);
}

TEST_F(LifecycleTest, SupportedOrientations)
{
    launch({"app"});
    EXPECT_EQ(controller->supportedInterfaceOrientations(true, 1), 30);
    useProfile("iphone6plus-ios8");
    useInfo("{'CTAspectRatio': 'portrait'}");
    application().setStatusBarOrientation(3);
    EXPECT_EQ(controller->supportedInterfaceOrientations(false, 0), 6);
    EXPECT_EQ(controller->supportedInterfaceOrientations(true, 1), 30);
    application().setStatusBarOrientation(1);
    EXPECT_EQ(controller->supportedInterfaceOrientations(true, 0), 6);
}

TEST_F(LifecycleTest, TerminationRunsOnce)
{
    launch({"app"});
    TarnyxRuntime::instance().exitWithCode(3);
    controller->willTerminate(application());
    controller->willTerminate(application());
    EXPECT_EQ(count("event exiting"), 1);
    EXPECT_EQ(count("autoExit 0"), 1);
    EXPECT_EQ(exits, std::vector<int>{3});
    EXPECT_FALSE(TarnyxRuntime::exists());
    EXPECT_EQ(TarnyxRuntime::atexitRegistrations(), 1);
}

TEST_F(LifecycleTest, RedrawAfterActivationOnThirdGenerationPads)
{
    useProfile("ipad3-ios7");
    useInfo("{}");
    launch({"app"});
    controller->willResignActive(application());
    controller->didBecomeActive(application());
    advanceMs(249);
    EXPECT_EQ(controller->redrawsRequested(), 0);
    advanceMs(1);
    EXPECT_EQ(controller->redrawsRequested(), 1);
    advanceMs(1000);
    EXPECT_EQ(controller->redrawsRequested(), 1);
}

TEST_F(LifecycleTest, CompanionSettingsOnlyFromThePrivateBoard)
{
    std::string lines = "TelemetryAddress=127.0.0.1\nUnknownKey=1\nCPUCapture=true\nnot a setting\n";
    ui::Pasteboard::general().setData(CTAppController::kCompanionSettingsType, {lines.begin(), lines.end()});
    launch({"app"});
    EXPECT_FALSE(called("telemetry"));
    ui::Application::shared().setDelegate(nullptr);
    TarnyxRuntime::destroyInstance();

    ui::Pasteboard::withName(CTAppController::kCompanionPasteboard, true)
        ->setData(CTAppController::kCompanionSettingsType, {lines.begin(), lines.end()});
    launch({"app"});
#ifndef NDEBUG
    std::vector<std::string> telemetry;
    std::copy_if(services.calls.begin(), services.calls.end(), std::back_inserter(telemetry),
                 [](const std::string& call) { return call.rfind("telemetry", 0) == 0; });
    EXPECT_EQ(telemetry, (std::vector<std::string>{"telemetry TelemetryAddress=127.0.0.1", "telemetry CPUCapture=true"}));
#endif
}

TEST_F(LifecycleTest, AsyncWakeUpsAreScheduledOnce)
{
    launch({"app"});
    size_t before = ns::RunLoop::main().pendingPerforms();
    controller->notifyASyncMessages();
    controller->notifyASyncMessages();
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), before + 1);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    controller->notifyASyncMessages();
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), before + 1);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
}

TEST_F(LifecycleTest, ASkippedDrainStillLetsTheNextWakeUpThrough)
{
    launch({"app"});
    // The next entry finds an abort pending: the drain's body is skipped.
    player().refuseEntry = true;
    size_t before = ns::RunLoop::main().pendingPerforms();
    controller->notifyASyncMessages();
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    ASSERT_TRUE(player().abortHandled);
    controller->notifyASyncMessages();
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), before + 1);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
}

TEST_F(LifecycleTest, WakeUpsGoThroughTheDelegatesPumpOnceTheMovieStarted)
{
    launch({"app"});
    size_t before = ns::RunLoop::main().pendingPerforms();
    // Before the movie starts every wake-up services the player on its own.
    player().wakeMainThread();
    player().wakeMainThread();
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), before + 2);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    player().movieStarted = true;
    player().wakeMainThread();
    player().wakeMainThread();
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), before + 1);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    player().movieStarted = false;
}

TEST_F(LifecycleTest, ThePlayerTimerDrainsTheMessagesUntilItStops)
{
    launch({"app"});
    struct Unaddressed final : player::NetworkASyncMessageImpl
    {
        void deliver(player::NetworkASync*) override {}
    };
    player().messages.append(new Unaddressed());
    const int32_t serviced = player().timerGlue().networkServices();
    controller->startPlayerTimer(100);
    advanceMs(99);
    EXPECT_EQ(player().queuedMessageCount(), 1u);
    advanceMs(1);
    EXPECT_EQ(player().queuedMessageCount(), 0u);
    EXPECT_EQ(player().timerGlue().networkServices(), serviced + 1);
    controller->stopPlayerTimer();
    player().messages.append(new Unaddressed());
    advanceMs(300);
    EXPECT_EQ(player().queuedMessageCount(), 1u);
}

TEST_F(LifecycleTest, NotificationPayloadFromTheLaunchOptions)
{
    useInfo(std::string("{'CTInitialWindowContent': 'game.swf', 'CTNamespaceURI': '") + CTAppDescriptor::kNamespaceBase +
            "19.0'}");
    writeMovie("game.swf", "CWS", 30);
    launch({"app"}, true, {{ui::Application::kRemoteNotificationLaunchKey, "alert=Hi&badge=2"}});
    controller->rootMoviePlayable();
    EXPECT_EQ(count("invoke notification {alert=Hi,badge=2}"), 1);
}

TEST_F(LifecycleTest, InputScriptLinesReachTheDelegate)
{
    launch({"app"});
    using Kind = host::InputEvent::Kind;
    auto deliver = [this](Kind kind, int32_t value = 0) {
        host::InputEvent event;
        event.kind = kind;
        event.value = value;
        application().deliver(event);
    };
    deliver(Kind::background);
    EXPECT_EQ(count("playerEvent 7"), 1);
    EXPECT_EQ(count("event suspend"), 1);
    deliver(Kind::foreground);
    EXPECT_FALSE(player().paused);
    EXPECT_EQ(count("playerEvent 8"), 1);

    struct Clicks final : ui::AlertViewDelegate
    {
        std::vector<int32_t> indices;
        void clickedButtonAtIndex(ui::AlertView&, int32_t index) override { indices.push_back(index); }
    } clicks;
    ui::AlertView alert("Title", "Message", &clicks, {"No", "Yes"});
    alert.show();
    deliver(Kind::alertButton, 5);
    deliver(Kind::alertButton, 1);
    EXPECT_EQ(clicks.indices, std::vector<int32_t>{1});
    EXPECT_EQ(ui::AlertView::visibleCount(), 0u);

    deliver(Kind::quit);
    EXPECT_EQ(count("event exiting"), 1);
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(LifecycleTest, MemoryWarningAndUncompiledScriptAlert)
{
    launch({"app"});
    controller->didReceiveMemoryWarning(application());
    controller->showUncompiledScriptAlert();
    controller->showUncompiledScriptAlert();
    ASSERT_EQ(ui::AlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::shownAlerts()[0].title, CTAppController::kUncompiledScriptTitle);
    EXPECT_EQ(ui::AlertView::shownAlerts()[0].buttons, std::vector<std::string>{"Continue"});
}

} // namespace
} // namespace platform
