#include "platform/ios/base/PlatformFileManager.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/host/cfnet/NetworkReachability.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/PropertyList.h"
#include "platform/host/foundation/UserDefaults.h"
#include "player/LogFiles.h"
#include "player/SkellanString.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "render/gpu/DisplayParams.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace platform {
namespace {

constexpr cg::Rect kPortraitPad {0, 0, 768, 1024};

class CTPlayerTest : public testing::ShellTest
{
protected:
    player::ASyncManager async;
};

TEST_F(CTPlayerTest, HostCommands)
{
    CTPlayer player(async, nullptr);
    CTStageView view(kPortraitPad, nullptr);
    player.stageView = &view;
    EXPECT_TRUE(player.hostCommand("ZQCommand:FullScreen", "TOGGLE"));
    EXPECT_FALSE(player.requestedFullScreen);
    EXPECT_FALSE(player.hostCommand("ZQCommand:quit", ""));
    EXPECT_FALSE(player.hostCommand("zqcommand:EXEC", "ls"));
    EXPECT_FALSE(player.hostCommand("FSCommand:allowscale", "false"));
    EXPECT_TRUE(player.hostCommand("zqcommand:allowscale", "false"));
    EXPECT_EQ(player.stageScaleMode, 3);
    EXPECT_TRUE(player.hostCommand("ZQCommand:allowscale", "true"));
    EXPECT_EQ(player.stageScaleMode, 0);
    EXPECT_TRUE(player.hostCommand("ZQCommand:showmenu", "false"));
    EXPECT_FALSE(player.stageShowMenu);
    EXPECT_TRUE(player.hostCommand("ZQCommand:fullscreen", "true"));
    EXPECT_EQ(player.requestedFullScreen, true);
    EXPECT_TRUE(player.hostCommand("ZQCommand:somethingElse", nullptr));
}

TEST_F(CTPlayerTest, TheNetworkMonitorStartsOnceAndPostsTheHostsReportsToThePlayersLoop)
{
    CTPlayer player(async, nullptr);
    player.startNetworkMonitor();
    player::NetMonitor* monitor = player.netMonitor();
    ASSERT_NE(monitor, nullptr);
    player.startNetworkMonitor();
    EXPECT_EQ(player.netMonitor(), monitor);
    cfnet::NetworkReachability::simulateChangeForTests();
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), 1u);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), 0u);
}

TEST_F(CTPlayerTest, NotificationRegistrationMasks)
{
    struct Case
    {
        std::vector<std::string> styles;
        int32_t mask;
    };
    const Case cases[] = {{{"alert", "badge"}, 5}, {{}, 7}, {{"sound"}, 2}, {{"alert", "vibrate"}, -1}};
    for (std::string preset : {"ipad2-ios7", "iphone6plus-ios8"}) {
        useProfile(preset);
        CTPlayer player(async, nullptr);
        for (const Case& c : cases) {
            ui::Application::shared().reset();
            EXPECT_EQ(player.registerForNotifications(&c.styles), c.mask);
            std::vector<std::string> expected;
            if (c.mask >= 0 && preset == "ipad2-ios7")
                expected = {"registerForRemoteNotificationTypes " + std::to_string(c.mask)};
            if (c.mask >= 0 && preset != "ipad2-ios7")
                expected = {"registerUserNotificationSettings " + std::to_string(c.mask), "registerForRemoteNotifications"};
            EXPECT_EQ(ui::Application::shared().log(), expected) << preset;
        }
        // Unsubscribing registers no types the same way.
        ui::Application::shared().reset();
        player.registerForPushNotifications();
        const std::vector<std::string> none = preset == "ipad2-ios7"
                                                  ? std::vector<std::string>{"registerForRemoteNotificationTypes 0"}
                                                  : std::vector<std::string>{"registerUserNotificationSettings 0",
                                                                             "registerForRemoteNotifications"};
        EXPECT_EQ(ui::Application::shared().log(), none) << preset;
    }
}

TEST_F(CTPlayerTest, LanguageCodes)
{
    struct Case
    {
        const char* first;
        const char* code;
    };
    const Case cases[] = {{"zh-Hant-HK", "zh-TW"}, {"zh-Hans", "zh-CN"}, {"en-GB", "en"}, {"el", "xu"},
                          {"pt-BR;en", "pt"},      {"no", "no"},         {"", "xu"}};
    for (const Case& c : cases)
        EXPECT_EQ(CTPlayer::languageCode({c.first, "en"}), c.code) << c.first;
}

TEST_F(CTPlayerTest, ScreenDpiWithHighResolution)
{
    struct Case
    {
        const char* preset;
        const char* resolution;
        int32_t dpi;
    };
    const Case cases[] = {{"iphone6plus-ios8", "high", 401}, {"ipad3-ios7", "high", 264}, {"ipad3-ios7", "standard", 132},
                          {"iphone5-ios7", "high", 326},     {"ipad2-ios7", "high", 132}, {"iphone5-ios7", "standard", 163}};
    for (const Case& c : cases) {
        useProfile(c.preset);
        useInfo(std::string("{'CTRequestedDisplayResolution': '") + c.resolution + "'}");
        EXPECT_EQ(CTPlayer::screenDpi(), c.dpi) << c.preset << " " << c.resolution;
    }
}

TEST_F(CTPlayerTest, ContextApiFollowsRenderMode)
{
    if (!testing::eaglAvailable())
        GTEST_SKIP() << "EGL cannot initialise: " << eagl::Context::lastError();
    // Under MESA_GLES_VERSION_OVERRIDE=2.0 (a CTest of its own) ES 3 is refused and "direct" falls back.
    const char* override = std::getenv("MESA_GLES_VERSION_OVERRIDE");
    const bool capped = override && override[0] == '2';
    struct Case
    {
        const char* mode;
        eagl::RenderingApi api;
        int32_t majorVersion;
        int32_t renderingApi;
        int32_t renderMode;
    };
    const Case cases[] = {{"direct", capped ? eagl::kOpenGLES2 : eagl::kOpenGLES3, capped ? 2 : 3, 4, CTPlayer::kRenderGpu},
                          {"gpu", eagl::kOpenGLES2, capped ? 2 : 3, 3, CTPlayer::kRenderGpu},
                          {"cpu", eagl::kOpenGLES1, 1, 1, CTPlayer::kRenderAuto},
                          {"auto", eagl::kOpenGLES1, 1, 1, CTPlayer::kRenderAuto}};
    for (const Case& c : cases) {
        useInfo(std::string("{'renderMode': '") + c.mode + "'}");
        CTPlayer player(async, nullptr);
        ASSERT_NE(player.glContext(), nullptr) << c.mode;
        EXPECT_EQ(player.glContext()->api(), c.api) << c.mode;
        EXPECT_EQ(player.glContext()->majorVersion(), c.majorVersion) << c.mode;
        EXPECT_EQ(player.renderingApi, c.renderingApi) << c.mode;
        EXPECT_EQ(player.renderMode, c.renderMode) << c.mode;
        EXPECT_EQ(eagl::Context::current(), player.glContext());
    }
}

// The configuration answers from the descriptor and the user defaults.
TEST_F(CTPlayerTest, ConfigurationFollowsTheDescriptorAndTheUserDefaults)
{
    const std::pair<const char*, int32_t> engines[] = {{"direct", 4}, {"gpu", 3}, {"cpu", 1}, {"auto", 1}, {"Direct", 1}};
    for (const auto& [mode, engine] : engines) {
        useInfo(std::string("{'renderMode': '") + mode + "', 'CTTextureUploadTracking': True}");
        EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(), engine) << mode;
        EXPECT_EQ(CTPlayerConfiguration::textureUploadTracking(), 1) << mode;
    }
    useInfo("{}");
    EXPECT_EQ(CTPlayerConfiguration::textureUploadTracking(), 0);
    EXPECT_EQ(CTPlayerConfiguration::displayQuality(), 1);
    EXPECT_EQ(CTPlayerConfiguration::pixelFormat(), 2);
    EXPECT_FALSE(CTPlayerConfiguration::isAccelerometerMuted());
    EXPECT_FALSE(CTPlayerConfiguration::isCoreSurfaceEnabled());
    ns::UserDefaults::standard().set(CTPlayerConfiguration::kAccelerometerMutedKey, ns::PropertyList::boolean(true));
    ns::UserDefaults::standard().set(CTPlayerConfiguration::kCoreSurfaceEnabledKey, ns::PropertyList::boolean(true));
    EXPECT_TRUE(CTPlayerConfiguration::isAccelerometerMuted());
    EXPECT_TRUE(CTPlayerConfiguration::isCoreSurfaceEnabled());
}

TEST_F(CTPlayerTest, DidLoadOnceAfterTheFirstStepWithAView)
{
    CTPlayer player(async, nullptr);
    CTStageView view(kPortraitPad, nullptr);
    int didLoads = 0;
    uint64_t observer = ns::NotificationCenter::defaultCenter().addObserver(CTStageView::kDidLoadNotification, &view,
                                                                            [&](const ns::Notification&) { ++didLoads; });
    advanceMs(17);
    player.timerGlue().doPlay();
    EXPECT_FALSE(player.didLoadSent);
    player.stageView = &view;
    advanceMs(17);
    player.timerGlue().doPlay();
    advanceMs(17);
    player.timerGlue().doPlay();
    EXPECT_EQ(didLoads, 1);
    ns::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(player.timerGlue().doPlayInvocations(), 2);
    EXPECT_EQ(player.timerGlue().doPlayIntervalSum(), 34);
    player.timerGlue().killTimers();
    player.timerGlue().doPlay();
    EXPECT_EQ(player.timerGlue().doPlayInvocations(), 2);
}

// The GL context's request for its surface: the stage view in pixels with 8-bit channels and
// the player's depth wish; retained backing and multisampling are allowed only with a GL
// context, and are otherwise left as the caller set them.
TEST_F(CTPlayerTest, TheSurfaceIsTheStageViewInPixels)
{
    CTPlayer player(async, nullptr);
    render::DisplayParams params;
    EXPECT_FALSE(player.describeSurface(params)) << "no View";
    CTStageView view(kPortraitPad, nullptr);
    view.setPlayer(&player);
    player.depthAndStencil = true;
    params.coverageMultisampleAllowed = true;
    ASSERT_TRUE(player.describeSurface(params));
    EXPECT_EQ(params.view, &view);
    EXPECT_EQ(params.width, 768);
    EXPECT_EQ(params.height, 1024);
    EXPECT_TRUE(params.visible);
    EXPECT_FALSE(params.fullScreen);
    EXPECT_EQ(params.redBits + params.greenBits + params.blueBits + params.alphaBits, 32);
    EXPECT_TRUE(params.depthAndStencil);
    EXPECT_FALSE(params.retainedAllowed);
    EXPECT_TRUE(params.coverageMultisampleAllowed) << "left as it was";
    player.renderMode = CTPlayer::kRenderGpu;
    render::DisplayParams gpu;
    ASSERT_TRUE(player.describeSurface(gpu));
    EXPECT_TRUE(gpu.retainedAllowed && gpu.colourMultisampleAllowed && gpu.coverageMultisampleAllowed);
}

TEST_F(CTPlayerTest, OpenUrlTrimsAndJoinsVariables)
{
    CTPlayer player(async, nullptr);
    player.rootContentVersion = 20;
    struct Case
    {
        const char* url;
        const char* variables;
        const char* opened;
    };
    const Case cases[] = {
        {"  http://example.com/page", "a=1", "openURL http://example.com/page?a=1"},
        {"http://example.com/page?a=1", "a=1", "openURL http://example.com/page?a=1"},
        {"http://example.com/page?x=2", "a=1", "openURL http://example.com/page?x=2&a=1"},
        {"http://example.com/a b", "", "openURL http://example.com/a%20b"},
    };
    for (const Case& c : cases) {
        ui::Application::shared().reset();
        EXPECT_TRUE(player.openUrlWithVariables(c.url, c.variables));
        EXPECT_EQ(ui::Application::shared().log(), std::vector<std::string>{c.opened}) << c.url;
    }
    EXPECT_FALSE(player.openUrlWithVariables(" \t", ""));
}

TEST_F(CTPlayerTest, PlatformAnswers)
{
    useInfo("{'UIBackgroundModes': ['location']}");
    CTPlayer player(async, nullptr);
    EXPECT_EQ(player.maxTouchPoints(), 11);
    EXPECT_EQ(player.inputMode(), 2);
    EXPECT_FALSE(player.setInputMode(4));
    EXPECT_TRUE(player.setInputMode(0));
    // The device's gestures, without the core's press-and-tap.
    EXPECT_EQ(player.supportedGestures(),
              (std::vector<std::string>{"gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gestureSwipe"}));
    EXPECT_TRUE(player.backgroundExecutionAllowed());
    EXPECT_STREQ(player.localizedText(5), "IDS_CONSOLE_ZQCOMMAND_HALTED");
    player.showAlert("Title", "Message");
    ASSERT_EQ(ui::AlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::shownAlerts()[0].buttons, (std::vector<std::string>{" Cancel ? ", " OK ? "}));
    EXPECT_EQ(CTPlayer::osDescription(), "iPhone OS 7.1.2 iPad2,1");
    EXPECT_EQ(CTPlayer::pingbackEscape("iPhone OS 7.1.2 iPad2,1"), "iPhone%20OS%207.1.2%20iPad2%2C1");
    EXPECT_EQ(player.platformServerString(20).rfind("&M=Quorvel iOS&R=768x1024&COL=color&AR=1&OS=iPhone OS 7.1.2 iPad2,1", 0), 0u);
    player.systemIdleMode = 1;
    ui::Application::shared().reset();
    player.applySystemIdleMode();
    EXPECT_EQ(ui::Application::shared().log(), (std::vector<std::string>{"setIdleTimerDisabled 0", "setIdleTimerDisabled 1"}));

    useProfile("iphone5-ios7");
    useInfo("{}");
    CTPlayer phone(async, nullptr);
    EXPECT_EQ(phone.maxTouchPoints(), 5);
    EXPECT_FALSE(phone.backgroundExecutionAllowed());
    phone.setExecuteInBackground(true);
    EXPECT_TRUE(phone.backgroundExecutionAllowed());
}

TEST_F(CTPlayerTest, LegacyCapabilitiesCarryTheDevicesOwnMembers)
{
    CTPlayer player(async, nullptr);
    player.rootContentVersion = 9;
    player::LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    legacy::ScriptObject* system = legacy::LegacyContext::asObject(legacy.getGlobalObject()->getMember("System"));
    ASSERT_NE(system, nullptr);
    legacy::ScriptObject* capabilities = legacy::LegacyContext::asObject(system->getMember("capabilities"));
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(legacy.toText(capabilities->getMember("manufacturer")), "Quorvel iOS");
    EXPECT_EQ(legacy.toText(capabilities->getMember("os")), "iPhone OS 7.1.2 iPad2,1");
    EXPECT_EQ(legacy.toText(capabilities->getMember("language")), CTPlayer::userLanguageCode());
    EXPECT_EQ(legacy.toText(capabilities->getMember("screenResolutionX")), "768");
    EXPECT_EQ(capabilities->getMember("supports32BitProcesses"), legacy::ScriptAtom::makeBool(true));
    legacy::ScriptObject* languages = legacy::LegacyContext::asObject(capabilities->getMember("languages"));
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->kind(), legacy::ScriptObject::kArray);
}

TEST_F(CTPlayerTest, StatisticsLinesAtTheMovieStopAndEveryTenSeconds)
{
    CTPlayer player(async, nullptr);
    PlatformFileManager files;
    player::setProcessLog(&files, 1u << player::kLogPlayerStats);
    for (int32_t reason : {1, 2, 3})
        EXPECT_EQ(player.requestFrameReport(reason), reason != 3) << reason;
    player::setProcessLog(nullptr, 0);
    player::SkellanString logs;
    ASSERT_TRUE(files.getLogsFolder(logs));
    std::ifstream file(std::string(logs.text()) + "/playerstats.txt");
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, player.frameRateReportLine() + player.frameRateReportLine());
}

} // namespace
} // namespace platform
