// The game's shell in the real player: construction and splash, device facts, activation, the
// game clock and pause, the timed ad break, the replay reset and the final page.
#include "tests/game/GameHarness.h"

#include "codecs/BackgroundThreadManager.h"
#include "display/DisplayList.h"
#include "game/services/ServiceLog.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Image.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "player/core/CorePlayer.h"

#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game::testing {
namespace {

constexpr const char* kLibConsts = "com.hvx.model.LibConsts";
constexpr const char* kInterstitial = "AdIosUtil.showInterstitialAd()";

class GameShellTest : public platform::host::testing::HeapHostTest {
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        ASSERT_TRUE(platform::host::DeviceProfile::preset(platform::host::DeviceProfile::kDefaultPreset, device));
        ServiceLog::clear();
    }
    void TearDown() override
    {
        if (view)
            view->setPlayer(nullptr);
        game.reset();
        ServiceLog::clear();
        HeapHostTest::TearDown();
    }

    void start()
    {
        game = std::make_unique<GameHarness>(clock(), device);
        std::string error;
        ASSERT_TRUE(game->load(GAME_MOVIE_FILE, error)) << error;
    }
    // Past the splash, on the title page.
    void startToTitle()
    {
        start();
        game->stepMs(5000);
        ASSERT_EQ(game->currentFrame(), 2);
    }
    // The first room by the title page's play button: the game clock runs.
    void startToRoom()
    {
        startToTitle();
        game->tap(480, 300);
        ASSERT_EQ(game->currentFrame(), 4) << consoleText();
    }

    static int64_t logged(const std::string& line)
    {
        const std::vector<std::string> lines = ServiceLog::lines();
        return std::count(lines.begin(), lines.end(), line);
    }
    bool consoleHas(const std::string& line) const
    {
        const std::vector<std::string>& lines = game->console();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::string consoleText() const
    {
        std::string text;
        for (const std::string& line : game->console())
            text += line + "\n";
        return text;
    }

    platform::host::DeviceProfile device;
    // Made before the game's player and gone after it, as the list's fills release through it.
    std::optional<platform::SoftwareStage> view;
    std::unique_ptr<GameHarness> game;
};

TEST_F(GameShellTest, ConstructionSetsTheConstantsAndTheSplashCoversTheStageUntilTheTitlePage)
{
    start();
    EXPECT_EQ(game->staticField(kLibConsts, "SHARED_OBJECT_NAME"), "Fernhollow3_bat_so");
    EXPECT_EQ(game->staticField(kLibConsts, "frameRate"), "24");
    EXPECT_EQ(game->staticField(kLibConsts, "WIDTH_DOK"), "800");
    EXPECT_EQ(game->staticField(kLibConsts, "HEIGHT_DOK"), "439");
    EXPECT_EQ(game->staticField(kLibConsts, "app_version"), "2.0");
    EXPECT_EQ(game->staticField(kLibConsts, "SPLASH_TIME"), "5000");
    EXPECT_EQ(game->staticField(kLibConsts, "APP_NAME_EN"), "Fernhollow 3?");
    EXPECT_EQ(game->staticField("com.hvx.model.GameURLs", "PROJECT_NAME_SUOXIE"), "QDLM3");
    EXPECT_EQ(game->staticField(kLibConsts, "targetAppStore"), "apple");
    EXPECT_NE(game->staticField(kLibConsts, "statistics"), "null");
    EXPECT_EQ(game->staticField(kLibConsts, "root.total"), "24");
    // The document had its stage before its constructor ran: the root adapted it.
    EXPECT_EQ(game->staticField(kLibConsts, "stage.scaleMode"), "exactFit");
    // The splash is the document's top child, stretched to the stage's size.
    EXPECT_EQ(game->field("splash.parent.name"), game->field("name"));
    EXPECT_EQ(game->field("splash"), "Root_Splash0");
    // The class linked to the splash image keeps the image's pixels: the bitmap is not empty.
    EXPECT_EQ(game->number("splash.bitmapData.width"), 800);
    EXPECT_EQ(game->number("splash.bitmapData.height"), 439);
    EXPECT_EQ(game->number("splash.width"), 800);
    EXPECT_EQ(game->number("splash.height"), 439);
    EXPECT_EQ(game->staticField(kLibConsts, "stage.stageWidth"), "800");
    EXPECT_EQ(game->staticField(kLibConsts, "stage.stageHeight"), "439");
    EXPECT_EQ(game->staticField("skellan.media.SoundMixer", "audioPlaybackMode"), "ambient") << consoleText();

    game->stepMs(4980);
    EXPECT_EQ(game->currentFrame(), 1);
    EXPECT_NE(game->field("splash"), "null");
    game->stepMs(20);
    EXPECT_EQ(game->currentFrame(), 2);
    EXPECT_EQ(game->field("splash"), "null");
    const std::vector<std::string> expected = {"ManifestUtil_IOS.initialize(\"\")", "ShareUtil.init()",
                                               "Social_IOS_quorvel_tne.init()", "KeyboardManager.initialize()",
                                               "GameFlurry.startSession()"};
    std::vector<std::string> seen;
    for (const std::string& line : ServiceLog::lines())
        if (std::find(expected.begin(), expected.end(), line) != expected.end())
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
}

TEST_F(GameShellTest, TheSplashDrawsTheLinkedImageOverTheWholeStage)
{
    view.emplace(800, 439);
    start();
    view->attach(game->displayList());
    game->stepFrames(1);
    ASSERT_EQ(game->currentFrame(), 1);
    // The image the build rendered beside the movie, pixel for pixel: the splash is drawn unscaled.
    const std::string movie = GAME_MOVIE_FILE;
    const auto image = platform::ui::Image::imageWithContentsOfFile(movie.substr(0, movie.rfind('/') + 1) + "splash.png");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 800);
    ASSERT_EQ(image->height(), 439);
    struct Point
    {
        int32_t x, y;
    };
    for (const Point& p : {Point {0, 0}, Point {400, 200}, Point {799, 438}}) {
        const uint8_t* rgba = image->rgba().data() + (size_t(p.y) * 800 + size_t(p.x)) * 4;
        ASSERT_EQ(rgba[3], 255) << "the splash is opaque at " << p.x << ", " << p.y;
        const uint32_t expected = 0xFF000000u | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
        EXPECT_EQ(view->surface().pixel(p.x, p.y), expected) << std::hex << "at " << std::dec << p.x << ", " << p.y;
    }
}

TEST_F(GameShellTest, StageFramesBandedOverThePlayersThreadsEqualThoseDrawnAlone)
{
    view.emplace(800, 439);
    start();
    view->setPlayer(&game->player());
    view->attach(game->displayList());
    game->stepMs(5000);
    game->tap(480, 300);
    ASSERT_EQ(game->currentFrame(), 4) << consoleText();
    game->stepFrames(1);
    auto& pool = *static_cast<codecs::BackgroundThreadManager*>(game->player().workerPool());
    auto wholeFrame = [&](bool threads) {
        view->useWorkerThreads(threads);
        view->attach(game->displayList());
        const int32_t before = pool.jobsRun();
        game->displayList().render();
        EXPECT_EQ(pool.jobsRun() > before, threads && pool.threadCount() > 1);
        const render::BitmapSurface& surface = view->surface();
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < surface.height(); ++y)
            for (int32_t x = 0; x < surface.width(); ++x)
                pixels.push_back(surface.pixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> alone = wholeFrame(false);
    const std::vector<uint32_t> banded = wholeFrame(true);
    ASSERT_EQ(banded.size(), alone.size());
    EXPECT_EQ(std::mismatch(banded.begin(), banded.end(), alone.begin()).first - banded.begin(), std::ptrdiff_t(alone.size()));
}

TEST_F(GameShellTest, InstancesBindOnEntryAndFrameElevenPlaysOn)
{
    start();
    for (int32_t index = 0; index < 49; ++index)
        EXPECT_EQ(game->hasFrameScript(index), index != 10) << "frame index " << index;
    EXPECT_FALSE(game->hasFrameScript(49));
    EXPECT_EQ(game->field("play_btn"), "null");
    game->stepMs(5000);
    EXPECT_NE(game->field("play_btn"), "null");
    game->tap(480, 300);
    ASSERT_EQ(game->currentFrame(), 4) << consoleText();
    EXPECT_NE(game->field("mv1"), "null");
    // The title page's button left with its frame: its field is null again.
    EXPECT_EQ(game->field("play_btn"), "null");
    // Frame 11 has no script: the playhead goes on to frame 12, whose script stops it.
    ASSERT_EQ(game->callWith("gotoAndPlay", 11), "");
    EXPECT_EQ(game->currentFrame(), 11);
    game->stepFrames(3);
    EXPECT_EQ(game->currentFrame(), 12);
}

TEST_F(GameShellTest, DeviceFactsComeFromTheFullScreenAndTheSystemVersion)
{
    struct Case
    {
        const char* what;
        double width, height;
        const char* systemName;
        const char* version;
        const char* tablet;
        const char* modern;
        const char* osVersion;
    };
    // The game is landscape: a tablet's full screen is 4 wide by 3 high, exactly.
    const Case cases[] = {
        {"tablet held upright", 768, 1024, "iPhone OS", "9.3.2", "false", "true", "9.3.2"},
        {"tablet, version 9", 1024, 768, "iPhone OS", "9.3.2", "true", "true", "9.3.2"},
        {"phone, version 6", 640, 1136, "iPhone OS", "6.1", "false", "false", "6.1"},
        {"wide phone", 1136, 640, "iPhone OS", "10.2", "false", "true", "10.2"},
        {"short system name", 1024, 768, "iOS", "10.2", "true", "true", "10.2"},
        {"another system keeps the values", 1024, 768, "Linux", "9.3.2", "true", "false", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.scale = 1;
        device.systemName = c.systemName;
        device.systemVersion = c.version;
        game = std::make_unique<GameHarness>(clock(), device);
        game->showInStageView(c.width, c.height);
        std::string error;
        ASSERT_TRUE(game->load(GAME_MOVIE_FILE, error)) << error;
        EXPECT_EQ(game->staticField(kLibConsts, "isLandscape"), "true");
        EXPECT_EQ(game->staticField(kLibConsts, "isTablet"), c.tablet);
        EXPECT_EQ(game->staticField(kLibConsts, "isIOS7"), c.modern);
        EXPECT_EQ(game->staticField(kLibConsts, "os_version"), c.osVersion);
        game.reset();
    }
}

// The document's two fonts are the font class bound to the digits' embedded font.
TEST_F(GameShellTest, TheDocumentsFontsAreTheEmbeddedDigitsFont)
{
    startToTitle();
    for (const char* font : {"myFont", "myFont2"}) {
        SCOPED_TRACE(font);
        EXPECT_EQ(game->field(font), "[object font2]");
        EXPECT_EQ(game->field(std::string(font) + ".fontName"), "GameDigits");
        EXPECT_EQ(game->field(std::string(font) + ".fontType"), "embedded");
    }
}

TEST_F(GameShellTest, ReturningAfterTwoMinutesAwayShowsOneInterstitialAndSoundFollowsFocus)
{
    startToTitle();
    const std::string volume = "soundTransform.volume";
    game->deactivate();
    EXPECT_EQ(game->staticField("skellan.media.SoundMixer", volume), "0");
    game->advanceClockMs(119999);
    game->activate();
    EXPECT_EQ(logged(kInterstitial), 0);
    EXPECT_EQ(game->staticField("skellan.media.SoundMixer", volume), "1");
    EXPECT_TRUE(platform::ui::Application::shared().idleTimerDisabled());

    game->deactivate();
    game->advanceClockMs(120000);
    game->activate();
    EXPECT_EQ(logged(kInterstitial), 1);
    game->activate();
    EXPECT_EQ(logged(kInterstitial), 1) << "a second activation without a deactivation";
}

TEST_F(GameShellTest, TheClockCountsPlayedSecondsAndStopsWhilePaused)
{
    startToRoom();
    game->setNumber("timerunss", 0);
    game->setNumber("score", 0);
    struct Step
    {
        int32_t ticks;
        const char* shown;
    };
    int32_t counted = 0;
    for (const Step& step : {Step {59, "00:59"}, Step {1, "01:00"}, Step {540, "10:00"}}) {
        for (int32_t i = 0; i < step.ticks; ++i)
            ASSERT_EQ(game->call("gametimer"), "");
        counted += step.ticks;
        EXPECT_EQ(game->field("timer_txt.text"), step.shown);
        EXPECT_EQ(game->number("score"), 7 * counted);
    }

    ServiceLog::clear();
    ASSERT_EQ(game->call("pauseGame", true), "");
    EXPECT_EQ(game->field("pauseBg.visible"), "true");
    EXPECT_EQ(game->field("pause_btn.currentFrame"), "2");
    EXPECT_EQ(logged(kInterstitial), 1);
    game->call("gametimer");
    game->stepMs(3000);
    EXPECT_EQ(game->number("timerunss"), counted) << "no tick counts while paused";
    EXPECT_EQ(game->number("score"), 7 * counted);

    ASSERT_EQ(game->call("pauseGame", true), "");
    EXPECT_EQ(game->field("pauseBg.visible"), "false");
    EXPECT_EQ(game->field("pause_btn.currentFrame"), "1");
    game->stepMs(2100);
    EXPECT_EQ(game->number("timerunss"), counted + 2) << "one clock runs after the resume";
    ASSERT_EQ(game->call("pauseGame", true), "");
    EXPECT_EQ(logged(kInterstitial), 2) << "each pause asks once";
}

TEST_F(GameShellTest, TheAdBreakComesOnTheThreeHundredthTickAndOneCountdownRuns)
{
    startToRoom();
    // A replay passes the instruction page, whose next button starts the countdown.
    ASSERT_EQ(game->call("playNow", true), "");
    ASSERT_EQ(game->currentFrame(), 3);
    // The next button's corner clear of the rate button above it.
    game->tap(750, 365);
    ASSERT_EQ(game->currentFrame(), 4) << consoleText();
    EXPECT_EQ(game->field("gametimeStart"), "true");
    EXPECT_EQ(game->field("timeCnt"), "300");

    for (int32_t tick = 1; tick < 300; ++tick)
        ASSERT_EQ(game->call("timerFun"), "");
    EXPECT_EQ(game->field("timeCnt"), "1");
    EXPECT_NE(game->field("nMc.currentLabel"), "adv");
    game->clearConsole();
    ASSERT_EQ(game->call("timerFun"), "");
    EXPECT_EQ(game->field("nMc.currentLabel"), "adv");
    EXPECT_EQ(game->field("timeCnt"), "300");
    EXPECT_TRUE(consoleHas("[AdMobExample] Destroying ad.")) << consoleText();
    EXPECT_TRUE(consoleHas("[AdMobExample] ->ad destroyed"));

    // More breaks, pauses and trips to the background leave one countdown: one tick a second.
    for (int32_t round = 0; round < 2; ++round) {
        game->setNumber("timeCnt", 1);
        game->call("timerFun");
        game->call("pauseGame", true);
        game->call("pauseGame", true);
        game->deactivate();
        game->activate();
    }
    const double before = game->number("timeCnt");
    game->stepMs(3100);
    EXPECT_EQ(game->number("timeCnt"), before - 3);
}

// The ad-break animation closes its pop-up and leaves the display list, yet plays on until it is
// collected: its next pass through its last frame finds no document and stops it, raising nothing.
TEST_F(GameShellTest, AnAdBreakAnimationOffTheDisplayListStopsWithoutAnError)
{
    startToRoom();
    ASSERT_EQ(game->call("playNow", true), "");
    game->tap(750, 365);
    ASSERT_EQ(game->currentFrame(), 4) << consoleText();
    ASSERT_EQ(game->call("pauseGame", true), "");
    ASSERT_EQ(game->call("pauseGame", true), "");
    game->setNumber("timeCnt", 1);
    ASSERT_EQ(game->call("timerFun"), "");
    ASSERT_EQ(game->field("nMc.currentLabel"), "adv");
    game->clearConsole();
    // The animation's 122 frames close the pop-up; as many again bring a removed one back to its end.
    game->stepFrames(122);
    EXPECT_EQ(game->field("nMc.currentLabel"), "ends");
    game->stepFrames(130);
    const std::vector<std::string>& lines = game->console();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return line.find("Error #") != std::string::npos; }))
        << consoleText();
}

TEST_F(GameShellTest, ABackgroundTripDuringPlayHoldsBothTimersUntilTheReturn)
{
    startToRoom();
    ASSERT_EQ(game->call("playNow", true), "");
    game->tap(750, 365);
    ASSERT_EQ(game->field("gametimeStart"), "true");
    const double seconds = game->number("timerunss"), left = game->number("timeCnt");

    game->deactivate();
    EXPECT_EQ(game->field("timeback"), "true");
    game->stepMs(3100);
    EXPECT_EQ(game->number("timerunss"), seconds);
    EXPECT_EQ(game->number("timeCnt"), left);
    game->activate();
    EXPECT_EQ(game->field("timeback"), "false");
    game->stepMs(2100);
    EXPECT_EQ(game->number("timerunss"), seconds + 2);
    EXPECT_EQ(game->number("timeCnt"), left - 2);

    // While paused the trip changes nothing: the resume restarts the timers.
    game->call("pauseGame", true);
    game->deactivate();
    EXPECT_EQ(game->field("timeback"), "false");
    game->activate();
    game->stepMs(2100);
    EXPECT_EQ(game->number("timerunss"), seconds + 2);
}

TEST_F(GameShellTest, TheExitPromptsNoShowsTheBottomBannerOnlyInPlay)
{
    const std::string banner = "[AdMobExample] ->display ad bottom center...";
    startToTitle();
    game->setFlag("gameExitPause", true);
    ASSERT_EQ(game->call("popn", true), "");
    EXPECT_EQ(game->field("gameExitPause"), "false");
    EXPECT_FALSE(consoleHas(banner)) << "the title page has no banner";
    game->tap(480, 300);
    ASSERT_EQ(game->call("popn", true), "");
    EXPECT_TRUE(consoleHas(banner));
    EXPECT_TRUE(consoleHas("[AdMobExample] Requested show ad bottom center."));
}

TEST_F(GameShellTest, ReplayResetsTheProgressAndTheFinalPageReportsTheScore)
{
    startToRoom();
    for (const char* flag : {"secrer_taken", "doll3_hit", "paper_hit", "num13511", "clock4", "five", "once"})
        game->setFlag(flag, true);
    game->setNumber("total", 3);
    game->setNumber("valx", 11);
    game->setNumber("valy", 12);
    game->setFlag("DragClip", true);
    game->setNumber("timeCnt", 42);
    const std::string interval = game->field("tInt"), clockId = game->field("gid");
    ASSERT_EQ(game->call("resetvaribl"), "");
    EXPECT_EQ(game->field("total"), "24");
    for (const char* flag : {"secrer_taken", "doll3_hit", "paper_hit", "num13511", "clock4", "five", "once"})
        EXPECT_EQ(game->field(flag), "false") << flag;
    EXPECT_EQ(game->field("valx"), "11");
    EXPECT_EQ(game->field("valy"), "12");
    EXPECT_EQ(game->field("DragClip"), "true");
    EXPECT_EQ(game->field("timeCnt"), "42");
    EXPECT_EQ(game->field("tInt"), interval);
    EXPECT_EQ(game->field("gid"), clockId);

    game->setNumber("score", 1491);
    ServiceLog::clear();
    ASSERT_EQ(game->callWith("gotoAndStop", "finalpages"), "");
    ASSERT_EQ(game->currentFrame(), 49);
    EXPECT_EQ(game->field("total_txt.text"), "1491") << consoleText();
    const std::vector<std::string> expected = {"GameFlurry.logFinishGame(1491)", kInterstitial, "ShareUtil.showRateDialog()",
                                               "ShareUtil.tryPromotion_gameing()"};
    std::vector<std::string> lines = ServiceLog::lines();
    lines.resize(std::min(lines.size(), expected.size()));
    EXPECT_EQ(lines, expected);
}

TEST_F(GameShellTest, TheServiceKeysReachTheGameButNeverTheConsoleOrTheLog)
{
    startToRoom();
    ASSERT_EQ(game->call("pauseGame", true), "");
    ASSERT_EQ(game->call("pauseGame", true), "");
    const std::string keys[] = {game->staticField(kLibConsts, "FLURRY_API_KEY_IOS"),
                                game->staticField("Ads", "ONESIGNAL_APP_ID"),
                                game->staticField("Ads", "GCM_PROJECT_NUMBER"),
                                game->field("bta"),
                                game->field("ita"),
                                game->staticField("com.hvx.model.GameURLs", "APPLE_APP_ID")};
    std::vector<std::string> written = game->console();
    for (const std::string& line : ServiceLog::lines())
        written.push_back(line);
    for (const std::string& key : keys) {
        ASSERT_FALSE(key.empty() || key == "null" || key == "undefined") << "a setting the game never received";
        for (const std::string& line : written)
            EXPECT_EQ(line.find(key), std::string::npos) << line;
    }
}

} // namespace
} // namespace game::testing
