#include "net/rtmfp/groups/RtmfpGroupSelection.h"

#include <gtest/gtest.h>

using namespace net;

TEST(RtmfpGroupSelectionTest, TheSlowestThreeAndTheLowestDrawOfTheRestAreServed)
{
    // Rates 50, 10, 40, 20, 30; draws favour index 2 over index 0 among the two left over.
    std::vector<RtmfpSelectionCandidate> five = {{50, 7}, {10, 1}, {40, 3}, {20, 9}, {30, 2}};
    std::vector<size_t> chosen = selectServedNeighbors(five, 3, 1);
    EXPECT_EQ(chosen, (std::vector<size_t>{1, 3, 4, 2}));
    five[0].randomValue = 2;
    chosen = selectServedNeighbors(five, 3, 1);
    EXPECT_EQ(chosen.back(), 0u) << "the draw, not the rate, picks the fourth";
    EXPECT_EQ(selectServedNeighbors({{5, 5}}, 3, 1), std::vector<size_t>{0});
    EXPECT_TRUE(selectServedNeighbors({}, 3, 1).empty());
}
