#include "platform/ios/app/PlayerLifecycleListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// A player whose state the test sets and whose reactions it records, one word each.
class RecordingPlayer final : public LifecyclePlayer
{
public:
    std::vector<std::string> calls;
    uint32_t state = 0;
    bool isPaused = false;
    int32_t sounds = 0;
    bool fullScreen = false;
    bool throttleRequest = false;

    uint32_t lifecycleState() const override { return state; }
    void setLifecycleState(uint32_t value) override { state = value; }
    bool paused() const override { return isPaused; }
    void pause() override { calls.push_back("pause"), isPaused = true; }
    void resume() override { calls.push_back("resume"), isPaused = false; }
    void throttle() override { calls.push_back("throttle"); }
    void endThrottle() override { calls.push_back("endThrottle"); }
    bool keepRunning() const override { return false; }
    int32_t playingSoundCount() const override { return sounds; }
    int32_t decodingVideoCount() const override { return 0; }
    bool throttleRequested() const override { return throttleRequest; }
    void pauseVideoOutput() override { calls.push_back("pauseVideo"); }
    void resumeVideoOutput() override { calls.push_back("resumeVideo"); }
    void flushRendering() override { calls.push_back("flush"); }
    bool isFullScreen() const override { return fullScreen; }
    void leaveFullScreen() override { calls.push_back("leaveFullScreen"), fullScreen = false; }
    bool telemetryConnected() const override { return true; }
    void reportTelemetry(const char* metric, bool value) override
    {
        calls.push_back(std::string(metric) + (value ? "=true" : "=false"));
    }
    std::string movieFileName() const override { return "game.swf"; }
    void logLifeEvent(const std::string& line) override { log.push_back(line); }

    std::vector<std::string> log;
};

class PlayerLifecycleListenerTest : public ::testing::Test
{
protected:
    PlayerLifecycleListener listener;
    RecordingPlayer player;
};

TEST_F(PlayerLifecycleListenerTest, AForcedResumeInTheBackgroundWaitsForTheForeground)
{
    listener.handleCommand(player, PlayerLifecycleListener::kForcedPause, nullptr);
    listener.handleCommand(player, PlayerLifecycleListener::kEnterBackground, nullptr);
    const int argument = 1;
    listener.handleCommand(player, PlayerLifecycleListener::kForcedResume, &argument);
    EXPECT_TRUE(player.isPaused);
    EXPECT_EQ(player.state, uint32_t(LifecyclePlayer::kBackground));
    listener.handleCommand(player, PlayerLifecycleListener::kEnterForeground, nullptr);
    EXPECT_FALSE(player.isPaused);
    EXPECT_EQ(player.calls, (std::vector<std::string> {"pauseVideo", "pause", "flush", ".foreground=false", "flush",
                                                       ".foreground=true", "resumeVideo", "resume"}));
    EXPECT_EQ(player.log, (std::vector<std::string> {"Player forced to pause [game.swf]\r\n",
                                                     "Player in background [game.swf]\r\n",
                                                     "Player forced to resume [game.swf]\r\n",
                                                     "Player in foreground [game.swf]\r\n"}));
}

TEST_F(PlayerLifecycleListenerTest, AForcedPauseLeavesFullScreenEvenWhenAlreadyPaused)
{
    listener.forcedPause(player);
    player.fullScreen = true;
    player.calls.clear();
    listener.forcedPause(player);
    EXPECT_EQ(player.calls, std::vector<std::string> {"leaveFullScreen"});
    EXPECT_EQ(player.log.size(), 1u);
}

TEST_F(PlayerLifecycleListenerTest, OffScreenThrottlesOnlyASilentPlayerOrOnRequest)
{
    struct Case
    {
        int32_t sounds;
        bool throttleRequest;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, false, {".visible=false", "throttle", "pauseVideo"}},
        {1, false, {".visible=false", "pauseVideo"}},
        {1, true, {".visible=false", "throttle", "pauseVideo"}},
    };
    for (const Case& c : cases) {
        RecordingPlayer offscreen;
        offscreen.sounds = c.sounds;
        offscreen.throttleRequest = c.throttleRequest;
        listener.goOffscreen(offscreen);
        listener.goOffscreen(offscreen);
        EXPECT_EQ(offscreen.calls, c.calls) << c.sounds << " " << c.throttleRequest;
        EXPECT_FALSE(offscreen.isPaused);
        offscreen.calls.clear();
        listener.comeOnscreen(offscreen);
        EXPECT_EQ(offscreen.calls, (std::vector<std::string> {".visible=true", "endThrottle", "resumeVideo"}));
    }
}

TEST_F(PlayerLifecycleListenerTest, PauseAndResumeEventsActOnlyOnAChange)
{
    listener.resumeEvent(player);
    listener.pauseEvent(player);
    listener.pauseEvent(player);
    listener.resumeEvent(player);
    EXPECT_EQ(player.calls, (std::vector<std::string> {"pauseVideo", "pause", "flush", "resumeVideo", "resume"}));
    EXPECT_EQ(player.log.back(), "Player kEventPlayerResume event [game.swf] non selective \r\n");
    // The resume command without an argument is no forced resume.
    player.state = LifecyclePlayer::kForcedPause;
    listener.handleCommand(player, PlayerLifecycleListener::kForcedResume, nullptr);
    EXPECT_EQ(player.state, uint32_t(LifecyclePlayer::kForcedPause));
}

} // namespace
} // namespace platform
