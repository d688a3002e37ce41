#include "player/core/RunningAverage.h"

#include <gtest/gtest.h>

namespace player {
namespace {

TEST(RunningAverageTest, FirstSampleFillsTheWindowAndLaterOnesReplaceTheOldest)
{
    RunningAverage average;
    average.add(150, 100);
    EXPECT_TRUE(average.empty()) << "above the limit";
    average.add(10, 100);
    EXPECT_EQ(average.sum(), 80);
    average.add(18, 0);
    EXPECT_EQ(average.sum(), 88);
    for (int i = 0; i < 7; ++i)
        average.add(18, 0);
    EXPECT_EQ(average.sum(), 8 * 18);
    average.add(2, 0);
    EXPECT_EQ(average.sum(), 7 * 18 + 2);
}

} // namespace
} // namespace player
