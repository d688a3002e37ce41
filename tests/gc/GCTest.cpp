#include "CollectorFixture.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "gc/LargeObjectHeader.h"
#include "gc/PageMap.h"
#include "gc/SizeClassBlock.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace gc::testing {
namespace {

using GCTest = CollectorFixture;

TEST_F(GCTest, FindObjectStartAnswersTheContainingObject)
{
    char* small = static_cast<char*>(collector->alloc(100, GC::kContainsPointers));
    char* large = static_cast<char*>(collector->alloc(10000, GC::kContainsPointers));
    uint32_t smallSize = blockHeaderOf(small)->size;
    uint32_t largeSize = blockHeaderOf(large)->size;

    EXPECT_EQ(collector->findObjectStart(small), small);
    EXPECT_EQ(collector->findObjectStart(small + smallSize - 1), small);
    EXPECT_EQ(collector->findObjectStart(large), large);
    EXPECT_EQ(collector->findObjectStart(large + largeSize - 1), large);
    EXPECT_EQ(collector->findObjectStart(large + 5000), large);

    EXPECT_EQ(collector->findObjectStart(blockHeaderOf(small)), nullptr);
    EXPECT_EQ(collector->findObjectStart(blockHeaderOf(large)), nullptr);
    EXPECT_EQ(collector->findObjectStart(large - 1), nullptr);
    int local = 0;
    EXPECT_EQ(collector->findObjectStart(&local), nullptr);
    EXPECT_EQ(collector->findObjectStart(nullptr), nullptr);
}

TEST_F(GCTest, AllocWithExtraAbortsWhenTheTotalDoesNotFit)
{
    EXPECT_DEATH(
        {
            platformSetLogFunction([](const char* text) { fputs(text, stderr); });
            collector->allocWithExtra(uint64_t(1) << 31, uint64_t(1) << 31, 0);
        },
        "Implementation limit exceeded: attempting to allocate too-large object");
}

TEST_F(GCTest, LargeObjectsAreZeroedAndSizedInWholePages)
{
    auto* object = static_cast<uint64_t*>(collector->alloc(20000, GC::kContainsPointers));
    for (size_t i = 0; i < 20000 / 8; ++i)
        ASSERT_EQ(object[i], 0u);
    EXPECT_EQ(blockHeaderOf(object)->size, ((20000u + 48 + 4095) / 4096) * 4096 - 48);
    EXPECT_EQ(collector->pageMap().lookup(reinterpret_cast<uintptr_t>(object) + 8192), PageMap::kLargeContinuation);
}

TEST_F(GCTest, ExplicitFreeOfALargeObjectReturnsItsPages)
{
    uint64_t before = collector->pagesHeld();
    void* object = collector->alloc(50000, 0);
    EXPECT_EQ(collector->pagesHeld(), before + 13);
    collector->free(object);
    EXPECT_EQ(collector->pagesHeld(), before);
    EXPECT_EQ(collector->pageMap().lookup(reinterpret_cast<uintptr_t>(object)), PageMap::kNone);
}

TEST_F(GCTest, NestedScopesOnTheOwnerEnterOnce)
{
    EXPECT_EQ(collector->enterCount(), 1);
    {
        GCEnterScope inner(collector);
        EXPECT_TRUE(inner.entered());
        EXPECT_EQ(collector->enterCount(), 1);
        EXPECT_EQ(GC::current(), collector);
    }
    EXPECT_EQ(GC::current(), collector);
    EXPECT_TRUE(collector->heldByCallingThread());
}

TEST_F(GCTest, TryScopeOnACollectorHeldElsewhereFailsAtOnce)
{
    std::atomic<bool> entered{true};
    std::thread other([&] {
        GCEnterScope attempt(collector, true);
        entered = attempt.entered();
        EXPECT_EQ(GC::current(), nullptr);
    });
    other.join();
    EXPECT_FALSE(entered);
}

TEST_F(GCTest, AnotherThreadEntersOnceTheOwnerLeaves)
{
    delete scope;
    scope = nullptr;
    std::atomic<bool> entered{false};
    std::thread other([&] {
        GCEnterScope attempt(collector, true);
        entered = attempt.entered();
        if (entered) {
            EXPECT_NE(collector->alloc(32, 0), nullptr);
        }
    });
    other.join();
    EXPECT_TRUE(entered);
    scope = new GCEnterScope(collector);
}

TEST_F(GCTest, PageMapSwitchesToTreeModeKeepingEarlierAnswers)
{
    PageMap map(GCHeap::instance());
    const uintptr_t first = uintptr_t(0x7000) << 32;
    const uintptr_t second = first + (uintptr_t(3) << 27);
    ASSERT_TRUE(map.setCodes(first, 1, PageMap::kSmallBlock, PageMap::kSmallBlock));
    ASSERT_TRUE(map.setCodes(first + 4096 * 10, 3, PageMap::kLargeFirst, PageMap::kLargeContinuation));
    EXPECT_TRUE(map.singleRegion());
    ASSERT_TRUE(map.setCodes(second, 1, PageMap::kSmallBlock, PageMap::kSmallBlock));
    EXPECT_FALSE(map.singleRegion());
    EXPECT_EQ(map.lookup(first), PageMap::kSmallBlock);
    EXPECT_EQ(map.lookup(first + 4095), PageMap::kSmallBlock);
    EXPECT_EQ(map.lookup(first + 4096), PageMap::kNone);
    EXPECT_EQ(map.lookup(first + 4096 * 10), PageMap::kLargeFirst);
    EXPECT_EQ(map.lookup(first + 4096 * 12), PageMap::kLargeContinuation);
    EXPECT_EQ(map.lookup(second + 100), PageMap::kSmallBlock);
    EXPECT_EQ(map.lookup(first + (uintptr_t(1) << 27)), PageMap::kNone);
    map.clearCodes(first + 4096 * 10, 3);
    EXPECT_EQ(map.lookup(first + 4096 * 11), PageMap::kNone);
    EXPECT_EQ(map.lookup(first), PageMap::kSmallBlock);
}

TEST_F(GCTest, ScratchStackGrowsAndPopsSegments)
{
    GC::ScratchMark outer;
    char* small = static_cast<char*>(collector->scratchPush(100, outer));
    GC::ScratchMark inner;
    char* big = static_cast<char*>(collector->scratchPush(5000, inner));
    EXPECT_NE(big, small + 104);
    std::memset(big, 1, 5000);
    collector->scratchPopTo(inner);
    GC::ScratchMark again;
    EXPECT_EQ(collector->scratchPush(8, again), small + 104);
    collector->scratchPopTo(outer);
}

// Words left above the top by popped frames, in the newest segment and in an older one, must
// not keep their objects alive; the words below each top must. The first segment is filled so
// that its stale word is its last and the next push opens a segment with room to spare.
TEST_F(GCTest, OnlyTheUsedPartOfEachScratchSegmentKeepsObjects)
{
    enum { kKeptOld, kStaleOld, kKeptNew, kStaleNew, kCount };
    GCWeakRef* refs[kCount] = {};
    GCRoot refsRoot(collector, refs, sizeof refs);
    auto store = [&](void* word, int index) {
        void* object = collector->alloc(16, 0);
        *static_cast<void**>(word) = object;
        refs[index] = collector->weakRefFor(object);
    };
    GC::ScratchMark keptOld;
    store(collector->scratchPush(8, keptOld), kKeptOld);
    GC::ScratchMark filler;
    std::memset(collector->scratchPush(984, filler), 0, 984);
    GC::ScratchMark staleOld;
    void* lastOldWord = collector->scratchPush(8, staleOld);
    store(lastOldWord, kStaleOld);
    collector->scratchPopTo(staleOld);
    GC::ScratchMark keptNew;
    void* firstNewWord = collector->scratchPush(16, keptNew);
    ASSERT_NE(firstNewWord, lastOldWord) << "the push opens a new segment";
    store(firstNewWord, kKeptNew);
    GC::ScratchMark staleNew;
    store(collector->scratchPush(8, staleNew), kStaleNew);
    collector->scratchPopTo(staleNew);
    clobberStack();
    collector->collect(false);
    EXPECT_NE(refs[kKeptOld]->target(), nullptr);
    EXPECT_EQ(refs[kStaleOld]->target(), nullptr);
    EXPECT_NE(refs[kKeptNew]->target(), nullptr);
    EXPECT_EQ(refs[kStaleNew]->target(), nullptr);

    collector->scratchPopTo(keptOld);
    clobberStack();
    collector->collect(false);
    EXPECT_EQ(refs[kKeptOld]->target(), nullptr);
    EXPECT_EQ(refs[kKeptNew]->target(), nullptr);
}

TEST_F(GCTest, ExternalBytesAreCountedPerKindAndChargeTheBudget)
{
    if (kStress)
        GTEST_SKIP() << "the stress build keeps the budget exhausted";
    int32_t before = collector->policy().remaining;
    collector->addExternalBytes(1000, 0);
    collector->addExternalBytes(300, 1);
    collector->addExternalBytes(50, 7);
    EXPECT_EQ(collector->externalBytes(0), 1000u);
    EXPECT_EQ(collector->externalBytes(1), 300u);
    EXPECT_EQ(collector->policy().dependentBytes(), 1350u);
    EXPECT_EQ(collector->policy().remaining, before - 1350);
    collector->removeExternalBytes(1000, 0);
    collector->removeExternalBytes(300, 1);
    collector->removeExternalBytes(50, 7);
    EXPECT_EQ(collector->externalBytes(0), 0u);
    EXPECT_EQ(collector->policy().dependentBytes(), 0u);
    EXPECT_EQ(collector->policy().remaining, before);
}

TEST_F(GCTest, FreeMemoryRequestRunsAFullCollection)
{
    uint32_t sweeps = collector->sweepCount();
    collector->heapStatusChanged(HeapStatus::freeMemoryRequest, HeapStatus::freeMemoryRequest);
    EXPECT_EQ(collector->sweepCount(), sweeps + 1);
    collector->heapStatusChanged(HeapStatus::normal, HeapStatus::softLimit);
    EXPECT_EQ(collector->sweepCount(), sweeps + 1);
}

TEST_F(GCTest, ScopeInsideAnEntryFrameKeepsTheFramesCollectorAndUnwindList)
{
    delete scope;
    scope = nullptr;
    platformEntryLock().lock();
    ASSERT_FALSE(GCHeap::entryRefused());
    {
        HeapEntryFrame frame;
        platformEntryLock().unlock();
        ASSERT_TRUE(frame.active());
        {
            GCEnterScope enter(collector);
            EXPECT_EQ(frame.collector(), collector);
            EXPECT_EQ(frame.unwindHead(), &enter);
            EXPECT_EQ(GC::current(), collector);
        }
        EXPECT_EQ(frame.collector(), nullptr);
        EXPECT_EQ(frame.unwindHead(), nullptr);
    }
    scope = new GCEnterScope(collector);
}

TEST_F(GCTest, AbortUnwindAbandonsTheCollectionAndReleasesTheCollector)
{
    struct Holder { void* object; } holder{};
    GCRoot root(collector, &holder, sizeof holder);
    holder.object = collector->alloc(64, GC::kContainsPointers);
    if (!collector->marking())
        collector->collectionWork();
    ASSERT_TRUE(collector->marking());
    scope->unwind();
    EXPECT_FALSE(collector->marking());
    EXPECT_FALSE(collector->heldByCallingThread());
    EXPECT_EQ(collector->enterCount(), 0);
    EXPECT_EQ(GC::current(), nullptr);
    EXPECT_EQ(*markByteOf(holder.object) & 3, 0);
    delete scope;
    scope = new GCEnterScope(collector);
    collector->collect(false);
    EXPECT_NE(*markByteOf(holder.object) & 3, kFreeItem);
}

TEST_F(GCTest, CollectorsMadeFromThePlayersInitialSettings)
{
    CollectorSettings settings = CollectorSettings::fromInitialSettings(512, false, true, false);
    EXPECT_EQ(settings.collectionFloorPages, 512u);
    EXPECT_EQ(settings.mode, CollectorSettings::kNonIncremental);
    EXPECT_TRUE(settings.shortSlices);
    EXPECT_FALSE(settings.referenceCounting);
    EXPECT_EQ(CollectorSettings::fromInitialSettings(256, true, false, true).mode, CollectorSettings::kIncremental);

    GC* made = GC::create(GCHeap::instance(), settings);
    {
        GCEnterScope enter(made);
        EXPECT_FALSE(made->incremental() && !kStress);
        EXPECT_NE(made->alloc(16, 0), nullptr);
    }
    GC::destroy(made);
}

struct SafeRegionCall
{
    GC* collector;
    bool entered = false;
    uint32_t sweepsSeen = 0;
};

TEST_F(GCTest, SafeRegionLetsAnotherThreadCollectWhileTheStackStaysARoot)
{
    auto* volatile kept = static_cast<uint64_t*>(collector->alloc(48, GC::kContainsPointers));
    kept[2] = 0xfeedface;
    SafeRegionCall call{collector};
    uint32_t sweeps = collector->sweepCount();
    collector->callInSafeRegion(
        [](void* argument) {
            auto* call = static_cast<SafeRegionCall*>(argument);
            std::thread other([call] {
                GCEnterScope scope(call->collector);
                call->entered = scope.entered();
                call->collector->collect(false);
                call->sweepsSeen = call->collector->sweepCount();
            });
            other.join();
        },
        &call);
    EXPECT_TRUE(call.entered);
    EXPECT_EQ(call.sweepsSeen, sweeps + 1);
    EXPECT_TRUE(collector->heldByCallingThread());
    EXPECT_EQ(collector->enterCount(), 1);
    EXPECT_EQ(kept[2], 0xfeedfaceu);
    EXPECT_EQ(*markByteOf(kept) & 3, 0);
}

struct RecordingTelemetry : TelemetryHooks
{
    void beginSpan(const char* name) override { events.push_back(std::string("+") + name); }
    void endSpan(const char* name) override { events.push_back(std::string("-") + name); }
    std::vector<std::string> events;
};

struct CountingSampler : SamplerHooks
{
    bool sampling() const override { return true; }
    void takeDueSamples() override { ++samples; }
    void enterPseudoFrame(const char* label) override { labels.push_back(label); }
    void leavePseudoFrame() override { ++left; }
    int samples = 0;
    int left = 0;
    std::vector<std::string> labels;
};

TEST_F(GCTest, DiagnosticsHooksSeeBalancedSpansAndPseudoFrames)
{
    RecordingTelemetry telemetry;
    CountingSampler sampler;
    collector->setTelemetry(&telemetry);
    collector->setSampler(&sampler);
    collector->alloc(16, 0);
    collector->collect(false);
    collector->setTelemetry(nullptr);
    collector->setSampler(nullptr);

    int depth = 0;
    bool sawCollect = false, sawMark = false, sawSweep = false;
    for (const std::string& event : telemetry.events) {
        depth += event[0] == '+' ? 1 : -1;
        ASSERT_GE(depth, 0);
        sawCollect |= event == "+.gc.Collect";
        sawMark |= event == "+.gc.Mark";
        sawSweep |= event == "+.gc.Sweep";
    }
    EXPECT_EQ(depth, 0);
    EXPECT_TRUE(sawCollect && sawMark && sawSweep);
    EXPECT_GE(sampler.samples, 1);
    EXPECT_EQ(static_cast<size_t>(sampler.left), sampler.labels.size());
    EXPECT_NE(std::find(sampler.labels.begin(), sampler.labels.end(), "[sweep]"), sampler.labels.end());
}

std::string* capturedLog = nullptr;

TEST_F(GCTest, MemoryStatisticsLinesWhenAsked)
{
    std::string log;
    capturedLog = &log;
    platformSetLogFunction([](const char* text) { capturedLog->append(text); });
    GCHeap::instance()->settings().memStats = true;
    new (collector->alloc(sizeof(uint64_t) * 4, GC::kContainsPointers)) uint64_t[4]();
    collector->collect(false);
    GCHeap::instance()->settings().memStats = false;
    platformSetLogFunction(nullptr);
    capturedLog = nullptr;
    EXPECT_NE(log.find("[mem] sweep-start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[mem] sweep(1) reclaimed "), std::string::npos) << log;
    EXPECT_NE(log.find("[mem] \tsweeps 1 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("[mem] ------- gross stats -----"), std::string::npos) << log;
}

} // namespace
} // namespace gc::testing
