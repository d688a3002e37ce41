// `ravelmoor run` on fixture movies written from their descriptions at build time.
#include "tests/platform/ios/ProgramLaunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

using programtest::launch;
using programtest::Outcome;
using programtest::readFile;

const std::string kMovie = RUNNER_FIXTURE_MOVIE;

Outcome run(const std::string& arguments)
{
    return launch("RAVELMOOR_MODE=headless", "run " + arguments);
}

TEST(Runner, TenTracedStepsMatchTheStoredText)
{
    Outcome traced = run("--movie '" + kMovie + "' --frames 10 --trace");
    ASSERT_EQ(traced.exitCode, 0) << traced.err;
    std::string expected = readFile(RUNNER_FIXTURE_FOLDER "/runner-trace.txt");
    // The report names the movie by its absolute URL, which depends on the build folder.
    std::string marker = "@MOVIE@";
    expected.replace(expected.find(marker), marker.size(), kMovie);
    EXPECT_EQ(traced.out, expected);
}

TEST(Runner, TreeListsThePlacedSpritesAtTheEnd)
{
    Outcome tree = run("--movie '" + kMovie + "' --frames 3 --tree");
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("\n    1 floor kind 0 "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("\n    2 left kind 6 "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("\n    3 right kind 6 "), std::string::npos) << tree.out;
    // After the loop back to the first frame, the sprite placed on the second is gone.
    Outcome looped = run("--movie '" + kMovie + "' --frames 8 --tree");
    EXPECT_EQ(looped.out.find(" right "), std::string::npos) << looped.out;
}

TEST(Runner, UnreadableMoviesExitOneAndBadOptionsTwoEachWithOneLine)
{
    char folder[] = "/tmp/ravelmoor-runner-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string notAMovie = std::string(folder) + "/text.mov";
    std::ofstream(notAMovie) << "hello, not a movie";
    std::string cut = std::string(folder) + "/cut.mov";
    std::string whole = readFile(kMovie);
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);

    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string lastLine;
    };
    const Case cases[] = {
        {"--movie /nonexistent/room.mov", 1, "ravelmoor: cannot open '/nonexistent/room.mov': No such file or directory\n"},
        {"--movie '" + notAMovie + "'", 1, "ravelmoor: '" + notAMovie + "' is not a movie\n"},
        {"--movie '" + cut + "'", 1, "ravelmoor: '" + cut + "' is cut short: "},
        {"--movie '" + kMovie + "' --bogus", 2, "ravelmoor: unknown option '--bogus'\n"},
        {"--movie '" + kMovie + "' --frames x", 2, "ravelmoor: option --frames needs a whole number of steps, not 'x'\n"},
        {"--frames 3", 2, "ravelmoor: run needs --movie FILE\n"},
    };
    for (const Case& c : cases) {
        Outcome failed = run(c.arguments);
        EXPECT_FALSE(failed.signalled) << c.arguments;
        EXPECT_EQ(failed.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(failed.out, "") << c.arguments;
        // The heap's launch line may come first once the heap has started; the reason is one line.
        std::string err = failed.err;
        std::string launchLine = "Vector smash protection is enabled.\n";
        if (err.rfind(launchLine, 0) == 0)
            err = err.substr(launchLine.size());
        EXPECT_EQ(err.rfind(c.lastLine, 0), 0u) << c.arguments << ": " << failed.err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.arguments << ": " << failed.err;
    }
    Outcome unknown = launch("RAVELMOOR_MODE=headless", "play");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << unknown.err;
    std::remove(notAMovie.c_str());
    std::remove(cut.c_str());
    rmdir(folder);
}

TEST(Runner, TappedButtonTracesPressReleaseAndItsClipEventsTheSameEachRun)
{
    char folder[] = "/tmp/ravelmoor-input-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string script = std::string(folder) + "/tap.input";
    std::ofstream(script) << "100 tap 30 30\n";
    const std::string arguments = "--movie '" BUTTON_FIXTURE_MOVIE "' --frames 12 --trace --input '" + script + "'";
    Outcome first = run(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Roll-over and press, then the release over the button: transitions 0, 2 and 3.
    const std::string press = "input t=100: press 30 30 on _level0.door\n"
                              "  clip event 0x2000 _level0.door\n"
                              "  clip event 0x400 _level0.door\n"
                              "step 6 t=100: timers\n";
    const std::string release = "input t=150: release 30 30 on _level0.door\n"
                                "  clip event 0x800 _level0.door\n"
                                "step 9 t=150: timers\n";
    EXPECT_NE(first.out.find(press), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(release), std::string::npos) << first.out;
    EXPECT_EQ(run(arguments).out, first.out);

    const std::string bad = std::string(folder) + "/bad.input";
    std::ofstream(bad) << "100 tap 30 30\n200 wobble\n";
    Outcome refused = run("--movie '" BUTTON_FIXTURE_MOVIE "' --trace --input '" + bad + "'");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "") << "nothing runs before the script is read";
    EXPECT_NE(refused.err.find(bad + ":2: "), std::string::npos) << refused.err;
    std::remove(script.c_str());
    std::remove(bad.c_str());
    rmdir(folder);
}

} // namespace
