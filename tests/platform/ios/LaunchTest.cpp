// The program as the shell starts it: its exit code, and what it writes to each stream.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Outcome
{
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program with the environment assignments given (shell syntax, values quoted) and the
// heap limit keys removed otherwise; standard output and standard error go to files, so that
// output a process loses when it ends abnormally is not there either.
Outcome launch(const std::string& assignments)
{
    char directory[] = "/tmp/ravelmoor-launch-XXXXXX";
    EXPECT_NE(mkdtemp(directory), nullptr);
    std::string out = std::string(directory) + "/out";
    std::string err = std::string(directory) + "/err";
    std::string command = "env -u OVGC_HEAP_LIMIT -u OVGC_HEAP_SOFT_LIMIT " + assignments + " '" RAVELMOOR_PROGRAM
                          "' >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    Outcome run;
    // The shell reports a signal that ended the program as 128 + the signal number.
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        run.signalled = run.exitCode > 128;
    } else {
        run.signalled = true;
    }
    run.out = readFile(out);
    run.err = readFile(err);
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(directory);
    return run;
}

TEST(ProgramLaunch, StartsAndExitsCleanlyWithItsLogOnStandardError)
{
    Outcome run = launch("");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Vector smash protection is enabled.\n");
}

TEST(ProgramLaunch, HeapLimitAtOrAboveTheInitialPagesIsAccepted)
{
    for (const char* limit : {"256", "300", "-1"}) {
        Outcome run = launch(std::string("OVGC_HEAP_LIMIT='") + limit + "'");
        EXPECT_EQ(run.exitCode, 0) << limit << ": " << run.err;
    }
}

TEST(ProgramLaunch, HeapLimitBelowTheInitialPagesIsAOneLineErrorWithExitCode2)
{
    Outcome run = launch("OVGC_HEAP_LIMIT=10");
    EXPECT_FALSE(run.signalled);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ravelmoor: OVGC_HEAP_LIMIT of 10 pages is below the heap's initial 256 pages\n");
    EXPECT_EQ(launch("OVGC_HEAP_LIMIT=255").exitCode, 2);
    EXPECT_EQ(launch("OVGC_HEAP_LIMIT=0").exitCode, 2);
}

TEST(ProgramLaunch, NonNumericHeapLimitIsAOneLineErrorWithExitCode2)
{
    for (const char* limit : {"abc", "", "300x", "12 pages", "99999999999999999999999"}) {
        Outcome run = launch(std::string("OVGC_HEAP_LIMIT='") + limit + "'");
        EXPECT_FALSE(run.signalled) << limit;
        EXPECT_EQ(run.exitCode, 2) << limit;
        EXPECT_EQ(run.out, "") << limit;
        EXPECT_EQ(run.err, std::string("ravelmoor: OVGC_HEAP_LIMIT must be a whole number of pages, not \"") + limit
                               + "\"\n");
    }
}

} // namespace
