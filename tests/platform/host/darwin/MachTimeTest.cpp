#include "platform/host/core/ManualClock.h"
#include "platform/host/darwin/MachTime.h"

#include <gtest/gtest.h>

namespace platform::darwin {
namespace {

TEST(MachTime, AbsoluteTimeIsTheHostClockInNanoseconds)
{
    TimebaseInfo timebase{0, 0};
    EXPECT_EQ(timebaseInfo(&timebase), 0);
    EXPECT_EQ(timebase.numer, 1u);
    EXPECT_EQ(timebase.denom, 1u);

    host::ManualClock clock;
    clock.advance(42);
    host::Clock::setCurrent(&clock);
    EXPECT_EQ(absoluteTime(), 42u);
    clock.advance(1000000);
    EXPECT_EQ(absoluteTime(), 1000042u);
    host::Clock::setCurrent(nullptr);
}

} // namespace
} // namespace platform::darwin
