#include "tests/game/GameHarness.h"

#include "display/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerSystemServices.h"
#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace game::testing {
namespace {

class GameRunTest : public platform::host::testing::HeapHostTest {
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        ASSERT_TRUE(platform::host::DeviceProfile::preset(platform::host::DeviceProfile::kDefaultPreset, device));
        game = std::make_unique<GameHarness>(clock(), device);
        std::string error;
        ASSERT_TRUE(game->load(GAME_MOVIE_FILE, error)) << error;
    }
    void TearDown() override
    {
        game.reset();
        HeapHostTest::TearDown();
    }

    platform::host::DeviceProfile device;
    std::unique_ptr<GameHarness> game;
};

TEST_F(GameRunTest, StepsCountFramesAtTheMoviesRateOnTheManualClock)
{
    // Frame 1's script stops the playhead under the splash.
    EXPECT_EQ(game->currentFrame(), 1);
    game->stepMs(1000);
    EXPECT_EQ(game->currentFrame(), 1);
    // Frame 11 has no script: one frame later, at 24 frames a second, frame 12 stops it.
    ASSERT_EQ(game->callWith("gotoAndPlay", 11), "");
    const int64_t start = game->clockMs();
    game->stepFrames(1);
    EXPECT_EQ(game->currentFrame(), 12);
    EXPECT_NEAR(double(game->clockMs() - start), 1000.0 / 24, 17.0);
}

TEST_F(GameRunTest, StagePointsReachTheNamedInstancesWhereTheManifestPutsThem)
{
    game->stepMs(5000);
    ASSERT_EQ(game->currentFrame(), 2);
    EXPECT_NE(game->objectAt(480, 300).find("play_btn"), std::string::npos) << game->objectAt(480, 300);
    EXPECT_NE(game->objectAt(640, 400).find("rateBtn"), std::string::npos) << game->objectAt(640, 400);
    game->tap(480, 300);
    ASSERT_EQ(game->currentFrame(), 4);
    // The first room's set-up hides the pause screen; the pause button lies above it.
    EXPECT_NE(game->objectAt(772, 22).find("pause_btn"), std::string::npos) << game->objectAt(772, 22);
    // One press pauses, the next resumes: the pause screen's own button is not under the pause button.
    game->tap(772, 22);
    EXPECT_EQ(game->field("gametimePause"), "true");
    EXPECT_EQ(game->objectAt(260, 130), "/pauseBg");
    game->tap(772, 22);
    EXPECT_EQ(game->field("gametimePause"), "false");
    EXPECT_EQ(game->field("pauseBg.visible"), "false");
}

TEST_F(GameRunTest, TheRootRunsAsTheApplicationsOwnContent)
{
    player::CorePlayer& player = game->player();
    ASSERT_NE(player.systemServices, nullptr);
    player::SecurityContext* root = player.systemServices->securityContextOf(player.levels);
    ASSERT_NE(root, nullptr);
    const std::string movie = GAME_MOVIE_FILE;
    EXPECT_EQ(root->url(), "app:/" + movie.substr(movie.rfind('/') + 1));
    EXPECT_EQ(root->sandboxType(), player::SandboxType::application);
    EXPECT_EQ(game->staticField("skellan.system.Security", "sandboxType"), "application");
    // The application's own files pass at once: no policy file is asked for.
    EXPECT_EQ(player.checkUrlSchemePolicy("app:/manifest.xml", root, player::CorePlayer::policyData, false),
              player::CorePlayer::policyAllowed);
}

} // namespace
} // namespace game::testing
