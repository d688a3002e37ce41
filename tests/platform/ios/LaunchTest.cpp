// The program as the shell starts it: its exit code, and what it writes to each stream.
#include "tests/platform/ios/ProgramLaunch.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using programtest::launch;
using programtest::Outcome;

const std::string kLaunchMovie = RUNNER_FIXTURE_MOVIE;

// The lines of a text, without their line ends.
std::vector<std::string> launchLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

bool isPngFile(const std::string& path)
{
    return programtest::readFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

// Without a display the launch plays the game's solution path and names the picture of each
// page it wrote: the path's shots, in its order, in a folder of its own.
TEST(ProgramLaunch, WithoutADisplayThePathPlaysHeadlessAndNamesEachPagesPicture)
{
    Outcome run = launch("-u DISPLAY -u WAYLAND_DISPLAY -u RAVELMOOR_MODE TZ=UTC");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = launchLinesOf(run.out);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines.front(), "ravelmoor: no display, so the game plays its solution path headless");
    const std::string wrote = "ravelmoor: wrote the pictures of 9 pages to ";
    ASSERT_EQ(lines[1].rfind(wrote, 0), 0u) << run.out;
    const std::string folder = lines[1].substr(wrote.size(), lines[1].size() - wrote.size() - 1);
    const std::vector<std::string> pages = {"room-main", "room-f1", "room-f2", "room-f3", "room-f4",
                                            "glow",      "room-f5", "room-f6", "final"};
    ASSERT_EQ(lines.size(), 2 + pages.size()) << run.out;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string file = folder + "/" + pages[i] + ".png";
        EXPECT_EQ(lines[2 + i], "  " + file);
        EXPECT_TRUE(isPngFile(file)) << file;
        std::remove(file.c_str());
    }
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "the folder holds only the pictures: " << folder;
    // The heap's start-up line is informational: not on standard error without --verbose.
    EXPECT_EQ(run.err.find("Vector smash protection is enabled."), std::string::npos) << run.err;
}

// The options are one table: --help lists each with one line, an unknown one prints the usage.
TEST(ProgramLaunch, HelpVersionAndUnknownOptions)
{
    Outcome help = launch("", "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: ravelmoor [OPTION...] | ravelmoor run [OPTION...]", 0), 0u) << help.out;
    for (const char* option : {"--window ", "--headless ", "--zoom N ", "--log FILE ", "--verbose ", "--version "})
        EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option << "\n" << help.out;
    EXPECT_EQ(help.out.find("--movie"), std::string::npos) << "the launch takes no movie";

    Outcome runHelp = launch("", "run --help");
    EXPECT_EQ(runHelp.exitCode, 0);
    EXPECT_EQ(runHelp.out.rfind("usage: ravelmoor run [OPTION...]", 0), 0u) << runHelp.out;
    for (const char* option : {"--bundle DIR", "--movie FILE", "--frames N", "--input FILE", "--png DIR", "--every N",
                               "--render MODE", "--gpu", "--audio FILE", "--trace", "--tree", "--service-log FILE", "--stats[=json]",
                               "--window", "--zoom N", "--record FILE", "--log FILE", "--verbose"}) {
        const size_t at = runHelp.out.find(std::string("\n  ") + option + " ");
        ASSERT_NE(at, std::string::npos) << option << "\n" << runHelp.out;
        // One line each, with its text.
        const std::string line = runHelp.out.substr(at + 1, runHelp.out.find('\n', at + 1) - at - 1);
        EXPECT_GT(line.size(), std::string(option).size() + 10) << line;
    }

    Outcome version = launch("", "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("ravelmoor ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

    struct Case
    {
        std::string arguments;
        std::string firstLine;
        std::string usage;
    };
    const Case cases[] = {
        {"--bogus", "ravelmoor: unknown option '--bogus'", "usage: ravelmoor [OPTION...]"},
        {"--movie x.mov", "ravelmoor: unknown option '--movie'", "usage: ravelmoor [OPTION...]"},
        {"play", "ravelmoor: unknown command 'play'", "usage: ravelmoor [OPTION...]"},
        {"run --bogus", "ravelmoor: unknown option '--bogus'", "usage: ravelmoor run [OPTION...]"},
        // A known option with a wrong value says only what is wrong.
        {"run --verbose=yes", "ravelmoor: option --verbose takes no value", ""},
        {"run --every 1000001 --png /tmp", "ravelmoor: option --every needs a whole number of steps from 1 to 1000000, not '1000001'", ""},
        {"run --zoom 9", "ravelmoor: option --zoom needs a whole number from 1 to 8, not '9'", ""},
    };
    for (const Case& c : cases) {
        Outcome failed = launch("", c.arguments);
        EXPECT_EQ(failed.exitCode, 2) << c.arguments;
        EXPECT_EQ(failed.out, "") << c.arguments;
        const std::vector<std::string> lines = launchLinesOf(failed.err);
        ASSERT_EQ(lines.size(), c.usage.empty() ? 1u : 2u) << c.arguments << ": " << failed.err;
        EXPECT_EQ(lines[0], c.firstLine) << c.arguments;
        if (!c.usage.empty()) {
            EXPECT_EQ(lines[1].rfind(c.usage, 0), 0u) << c.arguments << ": " << lines[1];
        }
    }
}

// Informational lines go to the log of --log, or to standard error with --verbose; without
// either, a clean run writes nothing there.
TEST(ProgramLaunch, InformationalLinesGoToTheLogOrWithVerboseToStandardError)
{
    const std::string arguments = "run --movie '" + kLaunchMovie + "' --frames 2";
    EXPECT_EQ(launch("RAVELMOOR_MODE=headless", arguments).err, "");
    EXPECT_EQ(launch("RAVELMOOR_MODE=headless", arguments + " --verbose").err, "Vector smash protection is enabled.\n");
    const tests::TemporaryFolder folder("ravelmoor-log");
    ASSERT_FALSE(folder.path().empty());
    const std::string log = folder.path() + "/run.log";
    Outcome logged = launch("RAVELMOOR_MODE=headless", arguments + " --log '" + log + "'");
    EXPECT_EQ(logged.exitCode, 0) << logged.err;
    EXPECT_EQ(logged.err, "");
    EXPECT_EQ(programtest::readFile(log), "Vector smash protection is enabled.\n");
    std::remove(log.c_str());
    Outcome unwritable = launch("RAVELMOOR_MODE=headless", arguments + " --log '" + folder.path() + "/none/run.log'");
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_EQ(unwritable.err.rfind("ravelmoor: cannot write the log ", 0), 0u) << unwritable.err;
}

// A limit at or above the heap's initial pages is taken: the game loads and plays past its splash
// under it, or runs out of memory, which ends the program with one line and exit code 3, never
// with a crash, wherever it ran out.
TEST(ProgramLaunch, UnderAHeapLimitTheGamePlaysOrEndsWithTheOutOfMemoryLine)
{
    for (const char* limit : {"256", "300", "450", "600", "800", "1000", "1200", "2048", "4096", "-1"}) {
        Outcome run = launch(std::string("RAVELMOOR_MODE=headless OVGC_HEAP_LIMIT='") + limit + "'", "run --frames 330");
        EXPECT_FALSE(run.signalled) << limit << ": " << run.err;
        // Where the game's needs cross the smaller limits moves as the runtime grows; the larger
        // ones leave it room enough.
        const bool roomy = std::string(limit) == "-1" || std::stoi(limit) >= 2048;
        if (run.exitCode == 0) {
            EXPECT_EQ(run.err, "") << limit;
        } else {
            EXPECT_FALSE(roomy) << limit << ": " << run.err;
            EXPECT_EQ(run.exitCode, 3) << limit << ": " << run.err;
            EXPECT_EQ(run.err, "error: out of memory\n") << limit;
        }
    }
}

TEST(ProgramLaunch, HeapLimitBelowTheInitialPagesIsAOneLineErrorWithExitCode2)
{
    const std::string arguments = "run --movie '" + kLaunchMovie + "' --frames 2";
    Outcome run = launch("RAVELMOOR_MODE=headless OVGC_HEAP_LIMIT=10", arguments);
    EXPECT_FALSE(run.signalled);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ravelmoor: OVGC_HEAP_LIMIT of 10 pages is below the heap's initial 256 pages\n");
    EXPECT_EQ(launch("RAVELMOOR_MODE=headless OVGC_HEAP_LIMIT=255", arguments).exitCode, 2);
    EXPECT_EQ(launch("RAVELMOOR_MODE=headless OVGC_HEAP_LIMIT=0", arguments).exitCode, 2);
}

TEST(ProgramLaunch, NonNumericHeapLimitIsAOneLineErrorWithExitCode2)
{
    for (const char* limit : {"abc", "", "300x", "12 pages", "99999999999999999999999"}) {
        Outcome run = launch(std::string("RAVELMOOR_MODE=headless OVGC_HEAP_LIMIT='") + limit + "'", "run --movie '" + kLaunchMovie + "' --frames 2");
        EXPECT_FALSE(run.signalled) << limit;
        EXPECT_EQ(run.exitCode, 2) << limit;
        EXPECT_EQ(run.out, "") << limit;
        EXPECT_EQ(run.err, std::string("ravelmoor: OVGC_HEAP_LIMIT must be a whole number of pages, not \"") + limit
                               + "\"\n");
    }
}

} // namespace
