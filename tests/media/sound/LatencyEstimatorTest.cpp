#include "media/sound/LatencyEstimator.h"

#include "platform/host/core/Clock.h"
#include "platform/host/core/ManualClock.h"

#include <gtest/gtest.h>

namespace media {
namespace {

constexpr uint64_t kMs = 1000000;

class LatencyEstimatorTest : public testing::Test
{
protected:
    void SetUp() override { platform::host::Clock::setCurrent(&clock_); }
    void TearDown() override { platform::host::Clock::setCurrent(nullptr); }

    // A message of the given length whose timestamp is late by the given lag against the tick.
    void arrive(uint32_t timestamp, int32_t durationMs, uint64_t afterMs)
    {
        clock_.advance(afterMs * kMs);
        estimator_.add(timestamp, durationMs);
    }

    platform::host::ManualClock clock_;
    LatencyEstimator estimator_;
};

TEST_F(LatencyEstimatorTest, FreshAndPunctualStreamsHoldTheMinimum)
{
    EXPECT_EQ(estimator_.estimate(), 120u);
    // Sixty seconds of 100 ms messages, each arriving exactly on time.
    for (uint32_t timestamp = 0; timestamp < 60000; timestamp += 100)
        arrive(timestamp, 100, 100);
    EXPECT_EQ(estimator_.estimate(), 120u);
}

TEST_F(LatencyEstimatorTest, TheNewestCompletedSlotWeighsMost)
{
    // 500 ms of jitter in the slot that closes; fourteen empty slots count as the minimum.
    arrive(0, 5000, 0);
    arrive(5000, 5001, 5500);
    EXPECT_EQ(estimator_.estimate(), (987u * 500 + 1595u * 120) / 2582);
    EXPECT_EQ(estimator_.estimate(), 265u);
}

TEST_F(LatencyEstimatorTest, LargeRangesAreCappedAtTheMaximum)
{
    arrive(0, 5000, 0);
    arrive(0, 5001, 60000);
    EXPECT_EQ(estimator_.estimate(), 3000u);
    EXPECT_EQ(estimator_.maximum(), 3000);
}

TEST_F(LatencyEstimatorTest, SlotsCloseOnlyPastTheirSpan)
{
    struct Case
    {
        int32_t firstDuration;
        uint32_t expected;
    };
    // 10000 ms leaves the slot open, so the late second message widens it; 10001 closes it at once.
    for (const Case& c : {Case {10000, 265}, Case {10001, 120}}) {
        LatencyEstimator estimator;
        clock_.advance(1000 * kMs);
        estimator.add(0, c.firstDuration);
        clock_.advance(500 * kMs);
        estimator.add(0, 10001);
        EXPECT_EQ(estimator.estimate(), c.expected) << c.firstDuration;
    }
}

TEST_F(LatencyEstimatorTest, AGapKeepsTheRangeMeasuredBeforeIt)
{
    arrive(0, 100, 0);
    arrive(100, 100, 300); // 200 ms late
    estimator_.markGap();
    // After the pause the stream is on time again from a new offset: its 300 ms add to the 200.
    arrive(50000, 100, 20000);
    arrive(50100, 9801, 400);
    EXPECT_EQ(estimator_.estimate(), 265u);

    // A format change forgets the open slot.
    arrive(0, 100, 0);
    arrive(0, 100, 2000);
    estimator_.restartSlot();
    arrive(0, 10001, 0);
    EXPECT_EQ(estimator_.estimate(), (987u * 120 + 610u * 500 + 985u * 120) / 2582);
}

} // namespace
} // namespace media
