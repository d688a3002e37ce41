#include "tests/game/GameHarness.h"

#include "display/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerSystemServices.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// A movie from a web server that the game loads runs in the remote sandbox: the game's code may
// script it, it may not script the game.
TEST_F(GameRunTest, AChildFromAWebServerRunsAsRemoteContentThatTheRootScripts)
{
    const tests::TemporaryFolder temporary("ravelmoor-child");
    ASSERT_FALSE(temporary.path().empty());
    const std::string& folder = temporary.path();
    tools::MovieWriter writer;
    tools::MovieWriter::Compression compression = tools::MovieWriter::Compression::None;
    std::string error;
    ASSERT_TRUE(tools::MovieScript::parse("version 25\nstage 100 80\nrate 24\nattributes script3\nshowframe\n", writer, compression, error))
        << error;
    const std::vector<uint8_t> bytes = writer.build(compression);
    std::ofstream(folder + "/child.swf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        platform::host::testing::LoopbackHttpServer server(folder);
        ASSERT_TRUE(server.running());
        const std::string url = server.url("/files/child.swf");
        game->stepMs(100);
        ASSERT_EQ(game->loadIntoLoader(url), "");

        player::CorePlayer& player = game->player();
        display::ScriptPlayer* child = player.loaderMovies;
        while (child && child->resolvedUrl() != url)
            child = child->nextLevel;
        ASSERT_NE(child, nullptr);
        player::SecurityContext* context = player.systemServices->securityContextOf(child);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->sandboxType(), player::SandboxType::remote);
        EXPECT_EQ(player.systemServices->sandboxType(context), player::PlayerSystemServices::kRemote);
        player::SecurityContext* root = player.systemServices->securityContextOf(player.levels);
        EXPECT_TRUE(player.systemServices->canAccess(root, context)) << "the application scripts what it loads";
        EXPECT_FALSE(player.systemServices->canAccess(context, root)) << "remote content never reaches the application";
        EXPECT_EQ(game->loaderField("contentLoaderInfo.childAllowsParent"), "true");
        EXPECT_EQ(game->loaderField("contentLoaderInfo.parentAllowsChild"), "false");
        EXPECT_EQ(game->loaderField("contentLoaderInfo.url"), url);
        EXPECT_EQ(game->loaderField("contentLoaderInfo.contentType"), "application/x-Thrumble-skellan");
        EXPECT_EQ(game->loaderField("content.loaderInfo.url"), url) << "the game's code reaches into the child";
    }
}

} // namespace
} // namespace game::testing
