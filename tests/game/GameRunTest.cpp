#include "tests/game/GameHarness.h"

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
    // Loading shows frame 1; each counted frame moves the playhead on by one.
    EXPECT_EQ(game->currentFrame(), 1);
    game->stepFrames(1);
    EXPECT_EQ(game->currentFrame(), 2);
    const int64_t start = game->clockMs();
    game->stepFrames(3);
    EXPECT_EQ(game->currentFrame(), 5);
    // 24 frames a second on 60 steps a second: three frames take 125 ms, to the step.
    EXPECT_NEAR(double(game->clockMs() - start), 125.0, 17.0);
    game->stepMs(1000);
    EXPECT_NEAR(double(game->currentFrame()), 29.0, 1.0);
}

TEST_F(GameRunTest, StagePointsReachTheNamedInstancesWhereTheManifestPutsThem)
{
    game->stepFrames(1);
    ASSERT_EQ(game->currentFrame(), 2);
    EXPECT_NE(game->objectAt(480, 300).find("play_btn"), std::string::npos) << game->objectAt(480, 300);
    EXPECT_NE(game->objectAt(640, 400).find("rateBtn"), std::string::npos) << game->objectAt(640, 400);
    game->stepFrames(2);
    ASSERT_EQ(game->currentFrame(), 4);
    // The pause screen lies above the room (the first room's set-up hides it), the pause button
    // above the pause screen.
    EXPECT_EQ(game->objectAt(260, 130), "/pauseBg");
    EXPECT_NE(game->objectAt(772, 22).find("pause_btn"), std::string::npos) << game->objectAt(772, 22);
    // Taps and drags reach the player; without the scripts the timeline plays on.
    game->tap(480, 410);
    game->drag(40, 110, 360, 220);
    EXPECT_GT(game->currentFrame(), 4);
}

} // namespace
} // namespace game::testing
