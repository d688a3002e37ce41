#include "player/LogFiles.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>

namespace player {
namespace {

using platform::host::testing::RecordedCall;
using Calls = std::vector<RecordedCall>;

class PauseThrottleTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        setProcessLog(&files, 1u << 2);
        player.frameTimerInterval = 33;
        player.framePeriodMs = 1000.0 / 30;
        player.startFrameTimer();
        player.calls.clear();
    }
    void TearDown() override
    {
        setProcessLog(nullptr, 0);
        HeapHostTest::TearDown();
    }

    TestFileManager files;
    ASyncManager manager;
    testing::TestPlayer player{manager, nullptr};
};

TEST_F(PauseThrottleTest, PauseStopsTheTimerOnceAndOnlyOneResumeRestartsIt)
{
    player.pause();
    player.pause();
    EXPECT_TRUE(player.paused);
    player.resume();
    player.resume();
    EXPECT_FALSE(player.paused);
    EXPECT_EQ(player.calls.calls(), (Calls{
                                        {"throttleEvent", {"pause", "0.000000"}},
                                        {"stopPlatformFrameTimer", {}},
                                        {"throttleEvent", {"pause", "0.000000"}},
                                        {"startPlatformFrameTimer", {"33", "400"}},
                                        {"throttleEvent", {"resume", "30.000000"}},
                                    }));
    EXPECT_EQ(player.frameTimerRunning, 1);
    std::string log = files.readLogFile("playerlifeevents.txt");
    EXPECT_EQ(log, "Player paused []\r\nPlayer paused []\r\nPlayer resumed []\r\n");
}

TEST_F(PauseThrottleTest, ThrottleRunsFourFramesASecondUntilLifted)
{
    player.throttle();
    player.throttle();
    EXPECT_TRUE(player.throttled);
    player.unthrottle();
    player.unthrottle();
    EXPECT_EQ(player.calls.calls(), (Calls{
                                        {"throttleEvent", {"throttle", "4.000000"}},
                                        {"stopPlatformFrameTimer", {}},
                                        {"startPlatformFrameTimer", {"250", "400"}},
                                        {"stopPlatformFrameTimer", {}},
                                        {"startPlatformFrameTimer", {"33", "400"}},
                                        {"throttleEvent", {"resume", "30.000000"}},
                                    }));
    EXPECT_EQ(player.frameTimerRunning, 1);
}

} // namespace
} // namespace player
