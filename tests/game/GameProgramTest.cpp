// `ravelmoor run` boots the game headless: past the splash, on the title page.
#include "tests/platform/ios/ProgramLaunch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

TEST(GameProgram, BootsHeadlessToTheTitlePage)
{
    char folder[] = "/tmp/ravelmoor-game-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string log = std::string(folder) + "/services.log";
    // 5.5 s at 60 steps a second: the splash goes at 5 s.
    const programtest::Outcome run = programtest::launch(
        "RAVELMOOR_MODE=headless", "run --movie '" GAME_MOVIE_FILE "' --frames 330 --tree --service-log '" + log + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" play_btn "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" mv1 "), std::string::npos);
    const std::string services = programtest::readFile(log);
    EXPECT_NE(services.find("GameFlurry.startSession()"), std::string::npos) << services;
    unlink(log.c_str());
    rmdir(folder);
}

} // namespace
