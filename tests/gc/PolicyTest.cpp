#include "CollectorFixture.h"

#include "gc/CollectionPolicy.h"
#include "gc/GCRoot.h"

namespace gc::testing {
namespace {

class PolicyTest : public CollectorFixture
{
protected:
    void SetUp() override
    {
        if (kStress)
            GTEST_SKIP() << "the stress build replaces the policy's budget";
        CollectorFixture::SetUp();
    }

    void TearDown() override
    {
        if (collector)
            CollectorFixture::TearDown();
    }

    // Runs the policy through one collection whose work takes workMillis of elapsedMillis.
    void cycle(CollectionPolicy& policy, int workMillis, int elapsedMillis)
    {
        policy.noteEvent(CollectionPolicy::kCollectionStart);
        clock.sleepFor(uint64_t(workMillis) * 1000000);
        policy.noteEvent(CollectionPolicy::kStartDone);
        clock.sleepFor(uint64_t(elapsedMillis - workMillis) * 1000000);
        policy.noteEvent(CollectionPolicy::kSweepStart);
        policy.noteEvent(CollectionPolicy::kCollectionEnd);
    }
};

TEST_F(PolicyTest, FreshCollectorAllowsItsFirstGrantBeforeCollecting)
{
    CollectionPolicy& policy = collector->policy();
    EXPECT_EQ(policy.allocationBudget(), 1048576.0);
    // The collector's own empty weak-reference cell took the first 8 bytes of 629145.
    EXPECT_EQ(policy.remaining, 629145 - 8);
    int32_t left = policy.remaining;
    while (left >= 1968) {
        collector->alloc(1968, 0);
        left -= 1968;
    }
    if (left > 0)
        collector->alloc(left, 0);
    // Items are rounded to their class, so the grant may be just exceeded; below zero starts work.
    EXPECT_EQ(collector->marking(), policy.remaining != 0 && collector->policy().collections() == 0);
    if (!collector->marking()) {
        EXPECT_EQ(policy.remaining, 0);
        collector->alloc(8, 0);
    }
    EXPECT_TRUE(collector->marking());
}

TEST_F(PolicyTest, CheapCollectionMovesTheLoadHalfwayTowardsTheBand)
{
    CollectionPolicy& policy = collector->policy();
    collector->addExternalBytes(100u << 20, 0);
    double live = static_cast<double>(collector->bytesInUse() + (100u << 20));
    cycle(policy, 0, 20);
    EXPECT_DOUBLE_EQ(policy.loadFactor(), (1.25 + 2.5) / 2);
    EXPECT_DOUBLE_EQ(policy.allocationBudget(), live * (policy.loadFactor() - 1));
    collector->removeExternalBytes(100u << 20, 0);
}

TEST_F(PolicyTest, ExpensiveCollectionRaisesTheLoadAtMostToTheCeiling)
{
    CollectionPolicy& policy = collector->policy();
    cycle(policy, 20, 20);
    // Small heap: band 0 (load 2.5); 2.5 + 1 capped at 2.5 x 1.15.
    EXPECT_DOUBLE_EQ(policy.loadFactor(), 2.5 * 1.15);
    cycle(policy, 20, 20);
    EXPECT_DOUBLE_EQ(policy.loadFactor(), 2.5 * 1.15);
}

TEST_F(PolicyTest, MarkRateNeverFallsBelowTenMegabytesPerSecond)
{
    CollectionPolicy& policy = collector->policy();
    policy.noteEvent(CollectionPolicy::kCollectionStart);
    clock.sleepFor(5000000);
    policy.noteEvent(CollectionPolicy::kStartDone);
    policy.noteEvent(CollectionPolicy::kIncrementStart);
    policy.remaining = -1;
    policy.noteEvent(CollectionPolicy::kIncrementEnd);
    EXPECT_EQ(policy.markRate(), 10485760.0);
    EXPECT_GE(policy.remaining, 1);
}

TEST_F(PolicyTest, CollectIfImminentComparesTheUsedShareWithTheClampedFraction)
{
    CollectionPolicy& policy = collector->policy();
    // Use half of the budget T: R + remaining = T / 2.
    int32_t toUse = static_cast<int32_t>(policy.remainingBudget() + policy.remaining - policy.allocationBudget() / 2);
    for (int32_t used = 0; used < toUse; used += 256)
        collector->alloc(256, 0);
    ASSERT_FALSE(collector->marking());
    EXPECT_NEAR(policy.usedShare(), 0.5, 0.001);
    uint32_t sweeps = collector->sweepCount();
    collector->collectIfImminent(0.75);
    EXPECT_EQ(collector->sweepCount(), sweeps);
    collector->collectIfImminent(0.1);
    EXPECT_EQ(collector->sweepCount(), sweeps + 1);
}

TEST_F(PolicyTest, FreesBeyondTheGrantLeaveTheNextIncrementBounded)
{
    CollectionPolicy& policy = collector->policy();
    // 2 MB allocated before a collection, so it is live at its end, then freed under the new grant.
    void* blocks[8] = {};
    GCRoot root(collector, blocks, sizeof blocks);
    for (void*& block : blocks)
        block = collector->alloc(256 * 1024, 0);
    collector->collect(false);
    ASSERT_FALSE(collector->marking());
    int32_t grant = policy.remaining;
    EXPECT_EQ(policy.incrementMillis(), 0.0);
    for (void*& block : blocks) {
        GC::freeObject(block);
        block = nullptr;
    }
    ASSERT_GT(policy.remaining, grant);
    // Nothing of the grant is used: the shortest increment, never an unbounded one.
    EXPECT_EQ(policy.incrementMillis(), 0.0);
    policy.remaining = 0;
    EXPECT_EQ(policy.incrementMillis(), 5.0);
}

// Dead bytes that lazy finalization finds lower the cycle's grant, which waits meanwhile: the
// grant between its slices stays whole, or the next allocation would run the next slice at once.
TEST_F(PolicyTest, DeadBytesFoundWhileTheGrantWaitsLowerTheGrantNotTheSliceAllowance)
{
    CollectionPolicy& policy = collector->policy();
    collector->addExternalBytes(100u << 20, 0);
    cycle(policy, 0, 20);
    int32_t grant = policy.remaining;
    double budget = policy.allocationBudget();
    double markBudget = policy.remainingBudget();

    policy.deferGrant();
    int32_t allowance = policy.remaining;
    ASSERT_LT(allowance, grant);
    policy.lowerLiveEstimate(8u << 20);
    EXPECT_EQ(policy.remaining, allowance);
    ASSERT_LT(policy.allocationBudget(), budget);

    // The waiting grant took the share of the lowered budget that is not marking's.
    double grantChange = (policy.allocationBudget() - budget) - (policy.remainingBudget() - markBudget);
    ASSERT_LT(grantChange, 0.0);
    policy.resumeGrant();
    EXPECT_EQ(policy.remaining, grant + static_cast<int32_t>(grantChange));
    collector->removeExternalBytes(100u << 20, 0);
}

TEST_F(PolicyTest, ALargeObjectOfMoreThanTwoGigabytesUsesUpTheBudget)
{
    CollectionPolicy& policy = collector->policy();
    ASSERT_FALSE(collector->marking());
    ASSERT_GT(policy.remaining, 0);
    // Pointer-free and not zeroed: its pages are mapped but never touched.
    size_t size = (size_t(2) << 30) + 4096;
    void* big = collector->alloc(size, 0);
    ASSERT_NE(big, nullptr);
    // Its size is more than any grant: collection work starts at once (and the first increment
    // has its own grant).
    EXPECT_TRUE(collector->marking());
    GC::freeObject(big);
}

TEST_F(PolicyTest, QueuedCollectionRunsAtTheNextFirstEntry)
{
    uint32_t sweeps = collector->sweepCount();
    collector->requestCollection();
    delete scope;
    scope = nullptr;
    EXPECT_EQ(collector->sweepCount(), sweeps + 1);
    EXPECT_FALSE(collector->policy().collectionRequested());
    scope = new GCEnterScope(collector);
}

} // namespace
} // namespace gc::testing
