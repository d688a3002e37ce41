// `ravelmoor run` is the application's launch: the shell's entry checks the bundle before launch
// and then plays exactly as without one, and the application's lifecycle reaches the movie.
#include "tests/platform/ios/ProgramLaunch.h"
#include "tests/support/TemporaryFolder.h"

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
    const tests::TemporaryFolder folder("ravelmoor-bundle");
    ASSERT_FALSE(folder.path().empty());
    std::string good = folder.path() + "/Good.app";
    std::string bad = folder.path() + "/Bad.app";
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
        {"--bundle '" + folder.path() + "/none.app' --movie '" + kShellFixtureMovie + "'",
         "ravelmoor: " + folder.path() + "/none.app: not a bundle folder\n"},
        {"--bundle '" + folder.path() + "' --movie '" + kShellFixtureMovie + "'",
         "ravelmoor: " + folder.path() + "/Info.plist: No such file or directory\n"},
        // The bundle is checked before the movie is read.
        {"--bundle '" + bad + "' --movie '" + folder.path() + "/none.mov'",
         "ravelmoor: " + bad + "/Info.plist:4: mismatched tag\n"},
    };
    for (const Case& c : cases) {
        Outcome failed = runShell(c.arguments);
        EXPECT_FALSE(failed.signalled) << c.arguments;
        EXPECT_EQ(failed.exitCode, 2) << c.arguments;
        EXPECT_EQ(failed.out, "") << c.arguments;
        EXPECT_EQ(failed.err, c.error) << c.arguments;
    }
    EXPECT_EQ(runShell("--bundle '" + good + "' --movie '" + folder.path() + "/none.mov'").exitCode, 1);
}

// Without --movie the root movie is the bundle's own content, which the runtime loads from its
// descriptor's name for it at launch: it plays as the same movie given with --movie does. A content
// file that is missing, or outside the bundle, ends the run as a missing movie does (exit 1); a
// bundle without its application descriptor is refused before launch (exit 2).
TEST(ShellEntry, WithoutAMovieTheBundlesOwnContentPlays)
{
    const tests::TemporaryFolder folder("ravelmoor-bundle");
    ASSERT_FALSE(folder.path().empty());
    auto makeBundle = [&](const std::string& name, const std::string& content, bool descriptor) {
        const std::string bundle = folder.path() + "/" + name;
        ::mkdir(bundle.c_str(), 0755);
        std::string plist = "python3 -c \"import plistlib, sys; plistlib.dump({'CFBundleIdentifier': 'org.example.Own', "
                            "'CTInitialWindowContent': sys.argv[2]}, open(sys.argv[1], 'wb'))\" '" + bundle + "/Info.plist' '" + content + "'";
        EXPECT_EQ(std::system(plist.c_str()), 0);
        if (descriptor) {
            EXPECT_EQ(std::system(("mkdir -p '" + bundle + "/META-INF/Tarnyx'").c_str()), 0);
            std::ofstream(bundle + "/META-INF/Tarnyx/application.xml") << "<application/>\n";
        }
        return bundle;
    };
    const std::string own = makeBundle("Own.app", "runner.mov", true);
    ASSERT_EQ(std::system(("cp '" + kShellFixtureMovie + "' '" + own + "/runner.mov'").c_str()), 0);

    Outcome plain = runShell("--movie '" + kShellFixtureMovie + "' --frames 10 --trace");
    Outcome bundled = runShell("--bundle '" + own + "' --frames 10 --trace");
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;
    EXPECT_EQ(bundled.err, plain.err);
    // Either way the movie is the application's root content, named by its "app:" URL.
    EXPECT_NE(plain.out.find("url=\"app:/runner.mov\""), std::string::npos) << plain.out;
    EXPECT_EQ(bundled.out, plain.out);

    const std::string missing = makeBundle("Missing.app", "none.mov", true);
    Outcome noMovie = runShell("--bundle '" + missing + "'");
    EXPECT_EQ(noMovie.exitCode, 1);
    EXPECT_EQ(noMovie.err, "ravelmoor: cannot open '" + missing + "/none.mov': No such file or directory\n");

    const std::string climbing = makeBundle("Climbing.app", "../Own.app/runner.mov", true);
    Outcome outside = runShell("--bundle '" + climbing + "'");
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_EQ(outside.err, "ravelmoor: the content 'app:/../Own.app/runner.mov' is not a file of the application's bundle\n");

    const std::string bare = makeBundle("Bare.app", "runner.mov", false);
    Outcome refused = runShell("--bundle '" + bare + "'");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ravelmoor: " + bare + "/META-INF/Tarnyx/application.xml: No such file or directory\n");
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

#if defined(GAME_MOVIE_FILE) && defined(GAME_BUNDLE_DIR)
// Given neither a movie nor a bundle, the program plays the game from the bundle the build puts
// beside it, exactly as the same movie given with --movie plays. The
// content read at launch starts once the run's services are attached: its first frame already runs
// the game's document class, which a start at launch left to the second frame.
TEST(ShellEntry, WithoutArgumentsTheGamePlaysFromItsBundleBesideTheProgram)
{
    const std::string bundle = GAME_BUNDLE_DIR;
    for (const char* file : {"/Info.plist", "/ravelmoor.mov", "/META-INF/Tarnyx/application.xml",
                             "/META-INF/Tarnyx/extensions/ravelmoor.services/META-INF/TNE/extension.xml"}) {
        EXPECT_TRUE(std::ifstream(bundle + file).good()) << file;
    }
    Outcome plain = runShell("--movie '" GAME_MOVIE_FILE "' --frames 90 --trace");
    Outcome own = runShell("--frames 90 --trace");
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(own.err, plain.err);
    EXPECT_NE(own.out.find("url=\"app:/ravelmoor.mov\""), std::string::npos) << own.out;
    EXPECT_EQ(own.out, plain.out);
    const std::string firstStep = "step 1 ";
    ASSERT_NE(own.out.find(firstStep), std::string::npos);
    EXPECT_LT(own.out.find("trace Capabilities.os"), own.out.find(firstStep)) << "the document class runs on the first frame";
}
#endif

} // namespace
