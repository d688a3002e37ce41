#include "CollectorFixture.h"

#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/SizeClassAllocator.h"
#include "gc/TickClock.h"
#include "platform/host/core/ManualClock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace gc::testing {
namespace {

struct Link : GCObject
{
    Link* next = nullptr;
    uint64_t payload[3] = {};
};

// Collector slices measured on the stepping clock: no slice may pass the longest slice length
// (3 ms) by more than the clock steps of its own bookkeeping (every reading of the phase timers
// moves the clock too).
class CollectorSliceTest : public CollectorFixture
{
protected:
    static constexpr uint64_t kLongestSliceNanoseconds = 3000000;
    static constexpr uint64_t kSlack = 16 * SteppingClock::kStepNanoseconds;

    static uint64_t nanosecondsOf(uint64_t ticks)
    {
        return static_cast<uint64_t>(static_cast<double>(ticks) * 1e9 / static_cast<double>(platformTicksPerSecond()));
    }

    template <typename Work>
    uint64_t timed(Work work)
    {
        uint64_t start = platformGetTicks();
        work();
        return nanosecondsOf(platformGetTicks() - start);
    }

    bool anyBlockAwaitsLazySweep() const
    {
        for (int set = 0; set < GC::kBinSetCount; ++set) {
            for (int c = 0; c < GC::kSizeClassCount; ++c) {
                if (collector->allocatorFor(set, c)->hasNeedSweepBlocks())
                    return true;
            }
        }
        return false;
    }
};

TEST_F(CollectorSliceTest, IncrementEndsWithinTheLongestSliceEvenAfterALargeOverdraft)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    Link* head = nullptr;
    GCRoot root(collector, &head, sizeof head);
    for (int i = 0; i < 40000; ++i) {
        Link* link = new (collector) Link();
        GC::writeBarrier(collector, link, &link->next, head);
        head = link;
    }
    while (!collector->marking())
        collector->collectionWork();
    // An overdraft this deep asks the policy for an increment of seconds.
    collector->policy().remaining = -(1 << 30);
    EXPECT_LE(timed([&] { collector->markIncrement(); }), kLongestSliceNanoseconds + kSlack);
    collector->collect(false);
    int reachable = 0;
    for (Link* link = head; link; link = link->next)
        ++reachable;
    EXPECT_EQ(reachable, 40000);
}

// The runner's clock moves only between frames: a slice still ends by the processor time it used.
TEST_F(CollectorSliceTest, IncrementEndsOnAClockThatStandsStillWhileItWorks)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    constexpr int kLinks = 400000;
    Link* head = nullptr;
    GCRoot root(collector, &head, sizeof head);
    for (int i = 0; i < kLinks; ++i) {
        Link* link = new (collector) Link();
        GC::writeBarrier(collector, link, &link->next, head);
        head = link;
    }
    while (!collector->marking())
        collector->collectionWork();
    platform::host::ManualClock frozen;
    platform::host::Clock::setCurrent(&frozen);
    collector->policy().remaining = -(1 << 30);
    const uint64_t before = collector->policy().objectsMarked();
    collector->markIncrement();
    const uint64_t marked = collector->policy().objectsMarked() - before;
    platform::host::Clock::setCurrent(&clock);
    EXPECT_GT(marked, 0u);
    EXPECT_LT(marked, uint64_t(kLinks) / 2);
    collector->collect(false);
    int reachable = 0;
    for (Link* link = head; link; link = link->next)
        ++reachable;
    EXPECT_EQ(reachable, kLinks);
}

TEST_F(CollectorSliceTest, MarkingStartsOnlyWhenTheLastLazySweepIsDoneInBoundedSlices)
{
    if (kStress)
        GTEST_SKIP() << "the stress build sweeps at every step";
    // Every other object survives, so every block of the class awaits the lazy sweep after a
    // collection driven by the allocation budget.
    std::vector<Link*> kept(60000, nullptr);
    GCRoot root(collector, kept.data(), kept.size() * sizeof(Link*));
    for (size_t i = 0; i < kept.size() * 2; ++i) {
        Link* link = new (collector) Link();
        link->payload[0] = i;
        if (i % 2 == 0)
            kept[i / 2] = link;
    }
    const uint32_t collections = collector->policy().collections();
    while (collector->policy().collections() == collections)
        collector->collectionWork();
    ASSERT_TRUE(anyBlockAwaitsLazySweep());

    int slicesBeforeMarking = 0;
    while (!collector->marking()) {
        EXPECT_LE(timed([&] { collector->collectionWork(); }), kLongestSliceNanoseconds + kSlack);
        ++slicesBeforeMarking;
        ASSERT_LT(slicesBeforeMarking, 1000);
    }
    EXPECT_GT(slicesBeforeMarking, 1);
    EXPECT_FALSE(anyBlockAwaitsLazySweep());

    collector->collect(false);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i]->payload[0], i * 2);
}

TEST_F(CollectorSliceTest, OverdueMarkingRescansDirtiedObjectsBeforeItsFinalPhase)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    Link* head = nullptr;
    GCRoot root(collector, &head, sizeof head);
    std::vector<Link*> links;
    for (int i = 0; i < 40000; ++i) {
        Link* link = new (collector) Link();
        GC::writeBarrier(collector, link, &link->next, head);
        head = link;
        links.push_back(link);
    }
    while (!collector->marking())
        collector->collectionWork();
    for (int i = 0; i < 40 || collector->policy().remainingBudget() > 0; ++i)
        collector->markIncrement();
    ASSERT_TRUE(collector->marking());

    // Every object, marked already, gets a fresh unmarked neighbour: far more rescanning than
    // one slice holds, so the slice that meets it must not end marking.
    collector->policy().remaining = INT32_MAX;
    for (Link* link : links) {
        Link* fresh = new (collector) Link();
        GC::writeBarrier(collector, fresh, &fresh->next, link->next);
        GC::writeBarrier(collector, link, &link->next, fresh);
    }
    collector->policy().remaining = -1;
    EXPECT_LE(timed([&] { collector->collectionWork(); }), kLongestSliceNanoseconds + kSlack);
    EXPECT_TRUE(collector->marking());
    int slices = 1;
    while (collector->marking()) {
        collector->policy().remaining = -1;
        EXPECT_LE(timed([&] { collector->collectionWork(); }), kLongestSliceNanoseconds + kSlack);
        ASSERT_LT(++slices, 100);
    }
    int reachable = 0;
    for (Link* link = head; link; link = link->next)
        ++reachable;
    EXPECT_EQ(reachable, 80000);
}

TEST_F(CollectorSliceTest, StartSliceLeavesWhatItsRootsReachToLaterSlices)
{
    if (kStress)
        GTEST_SKIP() << "the stress build marks at every step";
    // A tree of fan-out 8 is shallow enough for nested scans from its one root to reach all of it.
    struct Fan : GCObject
    {
        Fan* children[8] = {};
    };
    constexpr size_t kNodes = 40000;
    std::vector<Fan*> nodes(kNodes, nullptr);
    auto building = std::make_unique<GCRoot>(collector, nodes.data(), kNodes * sizeof(Fan*));
    for (Fan*& node : nodes)
        node = new (collector) Fan();
    for (size_t i = 1; i < kNodes; ++i) {
        Fan* parent = nodes[(i - 1) / 8];
        GC::writeBarrier(collector, parent, &parent->children[(i - 1) % 8], nodes[i]);
    }
    Fan* tree = nodes.front();
    GCRoot root(collector, &tree, sizeof tree);
    building.reset();
    std::fill(nodes.begin(), nodes.end(), nullptr);
    collector->collect(false);

    const uint64_t markedBefore = collector->policy().objectsMarked();
    collector->policy().remaining = -1;
    while (!collector->marking())
        EXPECT_LE(timed([&] { collector->collectionWork(); }), kLongestSliceNanoseconds + kSlack);
    uint64_t marked = collector->policy().objectsMarked() - markedBefore;
    EXPECT_GT(marked, 0u);
    EXPECT_LT(marked, kNodes / 2);
    collector->collect(false);
    EXPECT_GE(collector->policy().objectsMarked() - markedBefore, kNodes);
}

TEST_F(CollectorSliceTest, MarkingFarBehindItsBudgetEndsInSlicesNotInTheFinalPhase)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    struct Wide : GCObject
    {
        Wide* next = nullptr;
        uint64_t payload[40] = {};
    };
    constexpr int kLinks = 60000;
    Wide* head = nullptr;
    GCRoot root(collector, &head, sizeof head);
    for (int i = 0; i < kLinks; ++i) {
        Wide* link = new (collector) Wide();
        GC::writeBarrier(collector, link, &link->next, head);
        head = link;
    }
    while (!collector->marking())
        collector->collectionWork();
    // The budget is gone after one increment: nearly all of the list is still to be marked,
    // far more than the slices that close marking may leave to its final phase.
    collector->policy().remaining = -(1 << 30);
    collector->markIncrement();
    ASSERT_TRUE(collector->policy().finishMarkingNow());
    int slices = 0;
    uint64_t lastSliceMarked = 0;
    while (collector->marking()) {
        uint64_t before = collector->policy().objectsMarked();
        collector->policy().remaining = -1;
        EXPECT_LE(timed([&] { collector->collectionWork(); }), kLongestSliceNanoseconds + kSlack);
        lastSliceMarked = collector->policy().objectsMarked() - before;
        ASSERT_LT(++slices, 1000);
    }
    EXPECT_GT(slices, 16);
    EXPECT_LT(lastSliceMarked, static_cast<uint64_t>(kLinks / 16));
    int reachable = 0;
    for (Wide* link = head; link; link = link->next)
        ++reachable;
    EXPECT_EQ(reachable, kLinks);
}

} // namespace
} // namespace gc::testing
