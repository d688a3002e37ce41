#include "platform/ios/app/CorePlayerLifecycle.h"

#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "tests/diagnostics/telemetry/TelemetryListener.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <string>
#include <vector>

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

// Going to the background and back, and hiding and showing, reach the player's telemetry connection.
TEST_F(CorePlayerLifecycleTest, BackgroundAndVisibilityGoToTheTelemetryConnection)
{
    diag::testing::TelemetryListener tool;
    ASSERT_NE(tool.port(), 0);
    CTPlayer player(async, nullptr);
    player.attachTelemetry(new diag::SocketTransport(async, &player, "127.0.0.1", tool.port()), diag::TelemetryConfig());
    ASSERT_NE(player.telemetry(), nullptr);
    PlayerLifecycleListener listener;
    CorePlayerLifecycle lifecycle(player, listener);
    for (int32_t command : {PlayerLifecycleListener::kEnterBackground, PlayerLifecycleListener::kEnterForeground,
                            PlayerLifecycleListener::kGoOffscreen, PlayerLifecycleListener::kComeOnscreen})
        player.handlePlayerEvent(command, nullptr);
    player.telemetry()->sendValue(".test.end", true);
    std::vector<std::string> seen;
    tool.waitFor(
        [&](const std::string& line) {
            const std::string name = diag::testing::jsonField(line, "name");
            if (name == ".foreground" || name == ".visible")
                seen.push_back(name + "=" + diag::testing::jsonField(line, "value"));
            return name == ".test.end";
        },
        [&] {
            player.serviceTelemetry();
            player.telemetry()->flush();
        });
    EXPECT_EQ(seen, (std::vector<std::string> {".foreground=false", ".foreground=true", ".visible=false", ".visible=true"}));
}

} // namespace
} // namespace platform
