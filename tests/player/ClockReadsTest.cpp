#include "platform/host/core/ManualClock.h"
#include "player/DateTimeSource.h"
#include "player/NumberUtils.h"

#include <gtest/gtest.h>

TEST(ClockReads, TickAndDateFollowAnInstalledManualClock)
{
    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    clock.advance(2500000000u);
    EXPECT_EQ(player::getTickMs(), 2500u);
    EXPECT_EQ(player::DateTimeSource::system().currentTimeMs(), 1401710400000.0 + 2500);
    platform::host::Clock::setCurrent(nullptr);
}
