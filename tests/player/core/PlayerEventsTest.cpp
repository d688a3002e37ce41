#include "player/ConfigSettings.h"
#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"
#include "player/core/Capabilities.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace player {
namespace {

class EventsPlayer : public testing::HeadlessPlayer
{
public:
    using HeadlessPlayer::HeadlessPlayer;
    std::string applicationIdentifier() override { return "com.example.room game"; }
    bool startRuntimeVersionQuery(const std::string& url) override
    {
        queries.push_back(url);
        return true;
    }
    void updateProcessActivity(int32_t mode) override { activity.push_back(mode); }
    std::string platformServerString(int32_t) override { return "&M=Test Maker&OS=Linux 6"; }
    void dispatchThrottleEvent(const char* state, double) override { throttleEvents.push_back(state); }

    std::vector<std::string> queries;
    std::vector<int32_t> activity;
    std::vector<std::string> throttleEvents;
};

class RecordingListener : public CorePlayer::EventListener
{
public:
    void playerEvent(int32_t event, const void* data) override { heard.emplace_back(event, data != nullptr); }
    std::vector<std::pair<int32_t, bool>> heard;
};

class PlayerEventsTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("player-events-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        player.versionFolder = folder.string();
        player.updateServiceHost = "updates.example.net";
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        HeapHostTest::TearDown();
    }
    std::filesystem::path versionDirectory() const { return folder / "com.example.room game#tarnyxversion"; }

    ASyncManager manager;
    EventsPlayer player{manager, nullptr};
    std::filesystem::path folder;
};

TEST_F(PlayerEventsTest, EventsChangeActivityOrReachTheListeners)
{
    RecordingListener listener;
    player.eventListeners.push_back(&listener);
    int data = 0;
    for (int32_t event : {2, 3, 5, 7, 8, 9, 12, 13, 14})
        player.handlePlayerEvent(event, nullptr);
    player.handlePlayerEvent(13, &data);
    EXPECT_TRUE(player.applicationInactive);
    player.handlePlayerEvent(4, nullptr);
    EXPECT_FALSE(player.applicationInactive);
    EXPECT_EQ(listener.heard, (std::vector<std::pair<int32_t, bool>>{{5, false}, {7, false}, {8, false}, {12, false}, {13, true}}));
    EXPECT_EQ(player.activity, std::vector<int32_t>{0}) << "a plain resume only updates the activity state";
}

TEST_F(PlayerEventsTest, InactiveWithAPauseRequestThrottlesAndTheFirstSoundLiftsIt)
{
    player.pauseRequestBits = 1;
    player.handlePlayerEvent(3, nullptr);
    EXPECT_TRUE(player.throttled);
    player.countSound(true);
    EXPECT_FALSE(player.throttled);
    player.countSound(true);
    player.countSound(false);
    EXPECT_FALSE(player.throttled) << "a sound still plays";
    player.countSound(false);
    EXPECT_TRUE(player.throttled) << "the last sound stopped while a pause is asked for";
    player.countSound(false);
    EXPECT_EQ(player.activeSoundCount, 0);
    EXPECT_EQ(player.activity, (std::vector<int32_t>{2, 2, 2, 0, 0}));
    EXPECT_EQ(player.throttleEvents, (std::vector<std::string>{"throttle", "resume", "throttle"}));
}

// The streams that play are counted, not below 0, and the host hears the state after each notice:
// 1 while some stream plays, 0 when none does. A player being destroyed counts nothing more.
TEST_F(PlayerEventsTest, PlayingStreamsAreCountedNotBelowZeroAndTheHostHearsTheState)
{
    for (bool active : {true, true, false, false, false})
        player.setStreamPlaying(active);
    EXPECT_EQ(player.activeStreamCount, 0);
    EXPECT_EQ(player.activity, (std::vector<int32_t>{1, 1, 1, 0, 0}));
    player.setStreamPlaying(true);
    EXPECT_EQ(player.activeStreamCount, 1);
    player.destroying = true;
    player.setStreamPlaying(false);
    EXPECT_EQ(player.activeStreamCount, 1);
    EXPECT_EQ(player.activity.size(), 6u);
    player.destroying = false;
}

TEST_F(PlayerEventsTest, ServerStringEncodesTheVersionAndPlatformPart)
{
    Capabilities all;
    all.version = "IOS 19,0,0,169";
    all.playerType = "Desktop";
    all.maxLevelIDC = "5.1";
    player.buildServerString(all);
    EXPECT_EQ(player.serverString, "A=f&SA=f&SV=f&EV=f&MP3=f&AE=f&VE=f&ACC=f&PR=f&SP=f&SB=f&DEB=f"
                                   "&V=IOS%2019%2C0%2C0%2C169&M=Test%20Maker&OS=Linux%206&PT=Desktop"
                                   "&AVD=f&LFD=f&WD=f&TLS=f&ML=5.1&DP=72");
    all.hasAudio = all.hasTLS = true;
    player.buildServerString(all);
    EXPECT_EQ(player.serverString.rfind("A=t&SA=f", 0), 0u);
    EXPECT_NE(player.serverString.find("&TLS=t&"), std::string::npos);
}

TEST_F(PlayerEventsTest, VersionQueryIsHttpsWithEncodedValuesAndA404CountsAsSuccess)
{
    std::filesystem::create_directories(versionDirectory());
    std::ofstream(versionDirectory() / "18.0 beta");
    player.checkRuntimeVersion();
    ASSERT_EQ(player.queries.size(), 1u);
    EXPECT_EQ(player.queries[0], "https://updates.example.net/tarnyx?version=19.0.0.241&appid=com.example.room%20game"
                                 "&update=t&lastVer=18.0%20beta");
    player.checkRuntimeVersion();
    EXPECT_EQ(player.queries.size(), 1u) << "once per player";

    player.runtimeVersionQueryDone(500);
    EXPECT_FALSE(std::filesystem::exists(versionDirectory() / "19.0.0.241")) << "a failure is asked again";
    player.runtimeVersionQueryDone(404);
    EXPECT_TRUE(std::filesystem::exists(versionDirectory() / "19.0.0.241"));
    EXPECT_FALSE(std::filesystem::exists(versionDirectory() / "18.0 beta"));

    // The marker stops the next player's query; no configured service stops any.
    EventsPlayer next{manager, nullptr};
    next.versionFolder = folder.string();
    next.updateServiceHost = "updates.example.net";
    next.checkRuntimeVersion();
    EventsPlayer unconfigured{manager, nullptr};
    unconfigured.versionFolder = (folder / "other").string();
    unconfigured.checkRuntimeVersion();
    EXPECT_TRUE(next.queries.empty());
    EXPECT_TRUE(unconfigured.queries.empty());
}

TEST_F(PlayerEventsTest, VendorDomainIsTheDomainOrAHostUnderIt)
{
    player.vendorDomain = "example.com";
    struct Case
    {
        const char* url;
        bool vendor;
    };
    for (Case c : {Case{"https://example.com/a.mov", true}, Case{"https://cdn.example.com:8080/a.mov", true},
                   Case{"https://badexample.com/a.mov", false}, Case{"https://example.com.evil.net/", false},
                   Case{"file:///example.com", false}, Case{"example.com", false}, Case{"http://example.com/a.mov", false},
                   Case{"HTTPS://www.example.com/a.mov", true}}) {
        player.rootMovieUrl = c.url;
        EXPECT_EQ(player.isRootFromVendorDomain(), c.vendor) << c.url;
    }
}

// A player of the process globals, without a collector, whose texts are the test's.
class WarningPlayer : public testing::HeadlessPlayer
{
public:
    using HeadlessPlayer::HeadlessPlayer;
    ~WarningPlayer() override { destroying = true; }
    const char* localizedText(int32_t messageId) override
    {
        switch (messageId) {
        case 57:
            return "Warning: ";
        case 58:
            return "Error: ";
        case 59:
            return "Security: ";
        case 300:
            return "%s may not load %d";
        default:
            return "";
        }
    }
};

class SecurityWarningTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        globals.configFiles = &files;
        globals.init();
        player = std::make_unique<WarningPlayer>(&globals, nullptr, nullptr);
    }
    void TearDown() override
    {
        player.reset();
        HeapHostTest::TearDown();
    }

    TestFileManager files;
    CTGlobals globals;
    std::unique_ptr<WarningPlayer> player;
};

TEST_F(SecurityWarningTest, TheSwitchAndTheKindChooseTraceOutputAndThePolicyFileLog)
{
    const struct {
        bool reporting;
        int32_t kind;
        bool toLogFile;
        const char* traced;
        const char* logged;
    } cases[] = {
        {true, 0, true, "", "Warning: a.swf may not load 7\n"},
        {true, 0, false, "", ""},
        {false, 3, false, "", ""},
        {true, 3, false, "Security: a.swf may not load 7\n", ""},
        {false, 2, true, "", "Error: a.swf may not load 7\n"},
        {true, 2, true, "Error: a.swf may not load 7\n", "Error: a.swf may not load 7\n"},
        {true, 1, true, "", ""},
    };
    for (const auto& c : cases) {
        globals.config->errorReportingEnable = c.reporting;
        const std::string before = files.readLogFile("policyfiles.txt");
        ::testing::internal::CaptureStderr();
        player->logSecurityWarning(c.kind, 300, c.toLogFile, "a.swf", 7);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.traced) << c.kind << c.reporting << c.toLogFile;
        EXPECT_EQ(files.readLogFile("policyfiles.txt").substr(before.size()), c.logged) << c.kind << c.reporting << c.toLogFile;
    }
}

TEST_F(SecurityWarningTest, PolicyLogLinesFollowTheReportingSwitchAndThePolicyFileLogSetting)
{
    const std::string line = "IDS_CONSOLE_PREFIX_ERRORIDS_CONSOLE_NO_POLICY_FILE http://h/crossdomain.xml\n";
    const struct {
        bool reporting;
        bool policyFileLog;
        int32_t level;
        bool traced;
        bool logged;
    } cases[] = {
        {true, false, 3, true, false},
        {true, false, 0, false, false},
        {false, true, 0, false, true},
        {false, false, 2, false, false},
        {true, true, 2, true, true},
        {true, true, 1, false, false},
    };
    for (const auto& c : cases) {
        globals.config->errorReportingEnable = c.reporting;
        globals.config->policyFileLog = c.policyFileLog;
        const std::string before = files.readLogFile("policyfiles.txt");
        ::testing::internal::CaptureStderr();
        player->policyLog(c.level, line);
        const std::string where = std::to_string(c.level) + (c.reporting ? " reporting" : "") + (c.policyFileLog ? " logging" : "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.traced ? line : "") << where;
        EXPECT_EQ(files.readLogFile("policyfiles.txt").substr(before.size()), c.logged ? line : "") << where;
    }
}

} // namespace
} // namespace player
