#include "platform/host/core/Clock.h"
#include "platform/host/core/ManualClock.h"
#include "platform/host/core/SystemClock.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

TEST(Clock, SystemClockUnlessATestInstallsAnother)
{
    SystemClock system;
    uint64_t before = system.monotonicNanoseconds();
    EXPECT_GE(Clock::current().monotonicNanoseconds(), before);
    // After 2020-01-01.
    EXPECT_GT(Clock::current().wallNanoseconds(), int64_t(1577836800) * 1000000000);

    ManualClock manual;
    Clock::setCurrent(&manual);
    EXPECT_EQ(&Clock::current(), &manual);
    Clock::setCurrent(nullptr);
    EXPECT_NE(&Clock::current(), &manual);
}

TEST(ManualClock, StartsOnTheFixedDateAndMovesOnlyWhenTold)
{
    ManualClock clock;
    EXPECT_EQ(clock.monotonicNanoseconds(), 0u);
    EXPECT_EQ(clock.wallNanoseconds(), int64_t(1401710400) * 1000000000);
    clock.advance(1500);
    EXPECT_EQ(clock.monotonicNanoseconds(), 1500u);
    EXPECT_EQ(clock.wallNanoseconds(), int64_t(1401710400) * 1000000000 + 1500);
    clock.advanceTo(1000);
    EXPECT_EQ(clock.monotonicNanoseconds(), 1500u);
    clock.advanceTo(9000);
    EXPECT_EQ(clock.monotonicNanoseconds(), 9000u);
}

} // namespace
} // namespace platform::host
