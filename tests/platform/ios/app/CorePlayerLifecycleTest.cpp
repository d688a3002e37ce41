#include "platform/ios/app/CorePlayerLifecycle.h"

#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/ios/shell/ShellTest.h"

namespace platform {
namespace {

class CorePlayerLifecycleTest : public testing::ShellTest
{
protected:
    player::ASyncManager async;
};

// The player's own event path: the commands it forwards reach the listener, which pauses the
// player and resumes it only when no cause is left.
TEST_F(CorePlayerLifecycleTest, ThePlayersForwardedCommandsPauseItUntilTheLastCauseEnds)
{
    CTPlayer player(async, nullptr);
    PlayerLifecycleListener listener;
    {
        CorePlayerLifecycle lifecycle(player, listener);
        const int argument = 1;
        player.handlePlayerEvent(PlayerLifecycleListener::kForcedPause, nullptr);
        EXPECT_TRUE(player.paused);
        player.handlePlayerEvent(PlayerLifecycleListener::kEnterBackground, nullptr);
        player.handlePlayerEvent(PlayerLifecycleListener::kForcedResume, &argument);
        EXPECT_TRUE(player.paused);
        EXPECT_EQ(player.pauseRequestBits, uint32_t(LifecyclePlayer::kBackground));
        player.handlePlayerEvent(PlayerLifecycleListener::kEnterForeground, nullptr);
        EXPECT_FALSE(player.paused);
        EXPECT_EQ(player.pauseRequestBits, 0u);
    }
    // Gone with its adapter: later commands reach nobody.
    EXPECT_TRUE(player.eventListeners.empty());
    player.handlePlayerEvent(PlayerLifecycleListener::kForcedPause, nullptr);
    EXPECT_FALSE(player.paused);
}

} // namespace
} // namespace platform
