// The program as the shell starts it: its exit code, and what it writes to each stream.
#include "tests/platform/ios/ProgramLaunch.h"

#include <gtest/gtest.h>

namespace {

using programtest::launch;
using programtest::Outcome;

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
