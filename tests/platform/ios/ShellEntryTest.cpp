// `ravelmoor run` is the application's launch: the shell's entry checks the bundle before launch
// and then plays exactly as without one, and the application's lifecycle reaches the movie.
#include "tests/platform/ios/ProgramLaunch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

using programtest::launch;
using programtest::Outcome;

const std::string kShellFixtureMovie = RUNNER_FIXTURE_MOVIE;

Outcome runShell(const std::string& arguments)
{
    return launch("RAVELMOOR_MODE=headless", "run " + arguments);
}

TEST(ShellEntry, BundleIsCheckedBeforeLaunchAndPlaysAsWithout)
{
    char folder[] = "/tmp/ravelmoor-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string good = std::string(folder) + "/Good.app";
    std::string bad = std::string(folder) + "/Bad.app";
    ::mkdir(good.c_str(), 0755);
    ::mkdir(bad.c_str(), 0755);
    std::string plist = "python3 -c \"import plistlib, sys; plistlib.dump({'CFBundleIdentifier': 'org.example.Game', "
                        "'renderMode': 'cpu'}, open(sys.argv[1], 'wb'))\" '" + good + "/Info.plist'";
    ASSERT_EQ(std::system(plist.c_str()), 0);
    std::ofstream(bad + "/Info.plist") << "<plist>\n<dict>\n<key>a</key>\n</plist>\n";

    Outcome plain = runShell("--movie '" + kShellFixtureMovie + "' --frames 10 --trace");
    Outcome bundled = runShell("--bundle '" + good + "' --movie '" + kShellFixtureMovie + "' --frames 10 --trace");
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;
    EXPECT_EQ(bundled.out, plain.out);

    struct Case
    {
        std::string arguments;
        std::string error;
    };
    const Case cases[] = {
        {"--bundle '" + bad + "' --movie '" + kShellFixtureMovie + "'", "ravelmoor: " + bad + "/Info.plist:4: mismatched tag\n"},
        {"--bundle '" + std::string(folder) + "/none.app' --movie '" + kShellFixtureMovie + "'",
         "ravelmoor: " + std::string(folder) + "/none.app: not a bundle folder\n"},
        {"--bundle '" + std::string(folder) + "' --movie '" + kShellFixtureMovie + "'",
         "ravelmoor: " + std::string(folder) + "/Info.plist: No such file or directory\n"},
        // The bundle is checked before the movie is read.
        {"--bundle '" + bad + "' --movie '" + std::string(folder) + "/none.mov'",
         "ravelmoor: " + bad + "/Info.plist:4: mismatched tag\n"},
    };
    for (const Case& c : cases) {
        Outcome failed = runShell(c.arguments);
        EXPECT_FALSE(failed.signalled) << c.arguments;
        EXPECT_EQ(failed.exitCode, 2) << c.arguments;
        EXPECT_EQ(failed.out, "") << c.arguments;
        EXPECT_EQ(failed.err, c.error) << c.arguments;
    }
    EXPECT_EQ(runShell("--bundle '" + good + "' --movie '" + std::string(folder) + "/none.mov'").exitCode, 1);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

#ifdef GAME_MOVIE_FILE
// The application's lifecycle lines reach the game's script through the application object: the
// game's root hears "deactivate" when the application goes to the background and "activate" when
// it comes back, in that order and once each.
TEST(ShellEntry, TheGameHearsTheApplicationGoToTheBackgroundAndReturn)
{
    Outcome run = programtest::launchWithInput("RAVELMOOR_MODE=headless", "run --movie '" GAME_MOVIE_FILE "' --frames 90 --trace",
                                               "500 background\n1000 foreground\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string deactivate = "trace Traced Log:\tonDeactivate";
    const std::string activate = "trace Traced Log:\tonActivate";
    const size_t deactivated = run.out.find(deactivate);
    ASSERT_NE(deactivated, std::string::npos) << run.out;
    const size_t activated = run.out.find(activate, deactivated);
    ASSERT_NE(activated, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(deactivate, deactivated + 1), std::string::npos);
    EXPECT_EQ(run.out.find(activate, activated + 1), std::string::npos);
    EXPECT_EQ(run.out.rfind(activate, deactivated), std::string::npos) << "no activation before the first deactivation";
}
#endif

} // namespace
