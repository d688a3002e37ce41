#include "HeapFixture.h"

#include "gc/HeapEntryFrame.h"

#include <cfloat>
#include <cstring>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace gc::testing {
namespace {

using GCHeapTest = HeapFixture;

TEST(GCHeapCreation, PrintsTheCookieNoticeAndPublishesTheCookie)
{
    if (GCHeap::instance())
        GCHeap::destroy();
    LogCapture log;
    HeapSettings settings;
    settings.initialPages = 256;
    settings.decommitFree = false;
    settings.cookie = 0x1234abcd;
    GCHeap::create(settings);
    EXPECT_EQ(log.text(), "Vector smash protection is enabled.\n");
    EXPECT_EQ(GCHeap::cookie(), 0x1234abcdu);
    // The total counts the table's sentinel descriptor too.
    EXPECT_EQ(GCHeap::instance()->totalSize(), 257u);
    EXPECT_EQ(GCHeap::destroy(), 0u);
    EXPECT_EQ(GCHeap::instance(), nullptr);
    EXPECT_EQ(GCHeap::cookie(), 0u);
}

TEST(GCHeapCreation, NoCookieNoNotice)
{
    if (GCHeap::instance())
        GCHeap::destroy();
    LogCapture log;
    GCHeap::create(HeapSettings());
    EXPECT_EQ(log.text(), "");
    GCHeap::destroy();
}

TEST(GCHeapCreation, DestroyAnswersTheBytesStillHeldByTheManualAllocator)
{
    if (GCHeap::instance())
        GCHeap::destroy();
    GCHeap::create(HeapSettings());
    GCHeap::instance()->manualAllocator().alloc(100);
    GCHeap::instance()->manualAllocator().alloc(5000);
    EXPECT_EQ(GCHeap::destroy(), 104u + 2 * 4096u);
}

TEST_F(GCHeapTest, PagesAreWritableAndCountedWhileAllocated)
{
    uint64_t allocated = heap().allocatedPages();
    char* pages = static_cast<char*>(heap().allocPages(5, GCHeap::kExpand | GCHeap::kZero));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pages) % GCHeap::kPageSize, 0u);
    pages[0] = 1;
    pages[5 * GCHeap::kPageSize - 1] = 2;
    EXPECT_EQ(heap().allocatedPages(), allocated + 5);
    EXPECT_EQ(heap().runSize(pages), 5u);
    heap().freePages(pages);
    EXPECT_EQ(heap().allocatedPages(), allocated);
}

TEST_F(GCHeapTest, WithoutExpandAnExhaustedHeapFailsSoftly)
{
    std::vector<void*> rest = takeAllFreePages();
    EXPECT_EQ(heap().allocPages(1, GCHeap::kCanFail), nullptr);
    freeAll(rest);
}

TEST_F(GCHeapTest, ReleaseRequestAsksEachListenerUntilEnoughIsFreed)
{
    RecordingListener first;
    RecordingListener second;
    heap().addMemoryStatusListener(&first);
    heap().addMemoryStatusListener(&second);
    // Nothing is released (decommitting free pages cannot cover the whole heap), so both are asked.
    heap().releaseMemory(GCHeap::kReleaseAll);
    EXPECT_EQ(first.events, "(0,0)");
    EXPECT_EQ(second.events, "(0,0)");
    heap().removeMemoryStatusListener(&first);
    heap().removeMemoryStatusListener(&first);
    heap().removeMemoryStatusListener(&second);
}

// Frees its pages when asked to release memory.
class ReleasingListener : public OOMListener
{
public:
    void heapStatusChanged(HeapStatus oldStatus, HeapStatus newStatus) override
    {
        events.push_back({oldStatus, newStatus});
        if (oldStatus == HeapStatus::freeMemoryRequest) {
            for (void* run : held)
                GCHeap::instance()->freePages(run);
            held.clear();
        }
    }
    std::vector<void*> held;
    std::vector<std::pair<HeapStatus, HeapStatus>> events;
};

TEST_F(GCHeapTest, ReleaseRequestStopsAtTheFirstListenerThatFreesEnoughAndRotates)
{
    ReleasingListener first;
    ReleasingListener second;
    for (int i = 0; i < 10; ++i)
        first.held.push_back(heap().allocPages(20));
    for (int i = 0; i < 10; ++i)
        second.held.push_back(heap().allocPages(20));
    heap().addMemoryStatusListener(&first);
    heap().addMemoryStatusListener(&second);

    heap().releaseMemory(10 * GCHeap::kPageSize);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_TRUE(second.events.empty());
    // The next request starts with the listener after the last one asked.
    heap().releaseMemory(10 * GCHeap::kPageSize);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_EQ(second.events.size(), 1u);
    heap().removeMemoryStatusListener(&first);
    heap().removeMemoryStatusListener(&second);
}

class HardLimitTest : public HeapFixture
{
protected:
    HeapSettings settings() const override
    {
        HeapSettings limited = HeapFixture::settings();
        limited.hardLimit = 200;
        return limited;
    }
};

TEST_F(HardLimitTest, AllocationsProceedUpToTheLimit)
{
    std::vector<void*> taken;
    while (heap().totalWithExternal() + 32 <= 200) {
        void* run = heap().allocPages(16);
        ASSERT_NE(run, nullptr);
        taken.push_back(run);
    }
    EXPECT_LE(heap().totalWithExternal(), 200u);
    EXPECT_EQ(heap().status(), HeapStatus::normal);
    for (void* run : taken)
        heap().freePages(run);
}

TEST_F(HardLimitTest, CanFailRequestOverTheLimitReturnsNull)
{
    RecordingListener listener;
    heap().addMemoryStatusListener(&listener);
    EXPECT_EQ(heap().allocPages(300, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap().status(), HeapStatus::normal);
    EXPECT_NE(listener.events.find("(0,0)"), std::string::npos);
    heap().removeMemoryStatusListener(&listener);
}

TEST_F(HardLimitTest, ListenerThatFreesEnoughLetsTheRequestThrough)
{
    ReleasingListener listener;
    while (heap().totalWithExternal() + 32 <= 200)
        listener.held.push_back(heap().allocPages(16));
    std::vector<void*> rest = takeAllFreePages();
    heap().addMemoryStatusListener(&listener);
    void* run = heap().allocPages(16);
    EXPECT_NE(run, nullptr);
    EXPECT_TRUE(listener.held.empty());
    heap().freePages(run);
    freeAll(rest);
    heap().removeMemoryStatusListener(&listener);
}

TEST_F(HardLimitTest, RequestThatStaysOverTheLimitAbortsWithoutAnEntryFrame)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            heap().allocPages(300);
        },
        ::testing::KilledBySignal(SIGABRT), "error: out of memory");
}

TEST_F(HardLimitTest, ExternalPressureCountsTowardsTheLimit)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            heap().addExternalPressure(300 * GCHeap::kPageSize);
        },
        ::testing::KilledBySignal(SIGABRT), "error: out of memory");
}

TEST(HeapLimitDefault, NoLimitNeverChecks)
{
    if (GCHeap::instance())
        GCHeap::destroy();
    HeapSettings settings;
    settings.initialPages = 32;
    ASSERT_EQ(settings.hardLimit, -1);
    GCHeap::create(settings);
    RecordingListener listener;
    GCHeap::instance()->addMemoryStatusListener(&listener);
    GCHeap::instance()->addExternalPressure(uint64_t(1) << 40);
    void* run = GCHeap::instance()->allocPages(2000);
    EXPECT_NE(run, nullptr);
    EXPECT_EQ(listener.events, "");
    EXPECT_EQ(GCHeap::instance()->status(), HeapStatus::normal);
    GCHeap::instance()->freePages(run);
    GCHeap::instance()->removeMemoryStatusListener(&listener);
    GCHeap::destroy();
}

class SoftLimitTest : public HeapFixture
{
protected:
    HeapSettings settings() const override
    {
        HeapSettings limited = HeapFixture::settings();
        limited.initialPages = 32;
        limited.softLimitPages = 100;
        return limited;
    }
};

TEST_F(SoftLimitTest, CrossingAndFallingBackAreReportedOnce)
{
    RecordingListener first;
    RecordingListener second;
    heap().addMemoryStatusListener(&first);
    heap().addMemoryStatusListener(&second);
    std::vector<void*> taken;
    while (heap().totalWithExternal() <= 100)
        taken.push_back(heap().allocPages(8));
    taken.push_back(heap().allocPages(8));
    EXPECT_EQ(heap().status(), HeapStatus::softLimit);
    EXPECT_NE(first.events.find("(1,2)"), std::string::npos);
    EXPECT_EQ(first.events.find("(1,2)"), first.events.rfind("(1,2)"));
    EXPECT_NE(second.events.find("(1,2)"), std::string::npos);

    // A can-fail request gets nothing while the soft limit holds, and leaves no pages behind.
    uint64_t allocated = heap().allocatedPages();
    EXPECT_EQ(heap().allocPages(1, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap().allocatedPages(), allocated);

    for (void* run : taken)
        heap().freePages(run);
    heap().decommitFreePages();
    EXPECT_LE(heap().totalWithExternal(), 100u);
    EXPECT_EQ(heap().status(), HeapStatus::normal);
    EXPECT_NE(first.events.find("(2,1)"), std::string::npos);
    EXPECT_NE(second.events.find("(2,1)"), std::string::npos);
    heap().removeMemoryStatusListener(&first);
    heap().removeMemoryStatusListener(&second);
}

TEST_F(SoftLimitTest, ExternalPressureCrossesAndItsReleaseReturns)
{
    RecordingListener listener;
    heap().addMemoryStatusListener(&listener);
    heap().addExternalPressure(200 * GCHeap::kPageSize);
    EXPECT_EQ(heap().status(), HeapStatus::softLimit);
    heap().removeExternalPressure(200 * GCHeap::kPageSize);
    EXPECT_EQ(heap().status(), HeapStatus::normal);
    EXPECT_EQ(listener.events, "(0,0)(1,2)(2,1)");
    heap().removeMemoryStatusListener(&listener);
}

TEST(HeapSettingsDefaults, MatchTheDocumentedRecord)
{
    unsetenv("OVGC_HEAP_LIMIT");
    unsetenv("OVGC_HEAP_SOFT_LIMIT");
    HeapSettings settings;
    EXPECT_EQ(settings.initialPages, 512u);
    EXPECT_EQ(settings.hardLimit, -1);
    EXPECT_EQ(settings.softLimitPages, 0u);
    EXPECT_TRUE(settings.reserveAndCommit);
    EXPECT_TRUE(settings.commitWholeRuns);
    EXPECT_TRUE(settings.decommitFree);
    const double loads[] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125};
    const double caps[] = {10, 25, 50, 75, 150, 300, DBL_MAX};
    for (int i = 0; i < HeapSettings::kLoadBands; ++i) {
        EXPECT_EQ(settings.loads[i], loads[i]);
        EXPECT_EQ(settings.loadCaps[i], caps[i]);
    }
    EXPECT_EQ(settings.loadCeiling, 1.15);
    EXPECT_EQ(settings.workShare, 0.25);
}

TEST(HeapSettingsDefaults, EnvironmentKeysSetTheLimits)
{
    setenv("OVGC_HEAP_LIMIT", "4096", 1);
    setenv("OVGC_HEAP_SOFT_LIMIT", "1024", 1);
    HeapSettings settings;
    unsetenv("OVGC_HEAP_LIMIT");
    unsetenv("OVGC_HEAP_SOFT_LIMIT");
    EXPECT_EQ(settings.hardLimit, 4096);
    EXPECT_EQ(settings.softLimitPages, 1024u);
}

TEST(HeapOptions, LoadTableAndItsWrongValues)
{
    HeapSettings settings;
    bool wrong = false;
    ASSERT_TRUE(settings.parseOption("-load 3,20,2", wrong, nullptr));
    EXPECT_FALSE(wrong);
    EXPECT_EQ(settings.loads[0], 3);
    EXPECT_EQ(settings.loadCaps[0], 20);
    EXPECT_EQ(settings.loads[1], 2);
    EXPECT_EQ(settings.loadCaps[1], DBL_MAX);
    EXPECT_EQ(settings.loads[2], 1.75);
    EXPECT_EQ(settings.loadCaps[2], 50);

    struct Case
    {
        const char* option;
        const char* next;
    } wrongCases[] = {{"-load 1,10", nullptr},    {"-load 2,-1", nullptr},      {"-load", nullptr},
                      {"-load=2,x", nullptr},     {"-gcwork 0", nullptr},       {"-gcwork 1.5", nullptr},
                      {"-loadCeiling 0.5", nullptr}, {"-loadCeiling 2x", nullptr}, {"-memlimit", nullptr},
                      {"-load 2,1,2,2,2,3,2,4,2,5,2,6,2,7,2", nullptr}};
    for (const Case& c : wrongCases) {
        HeapSettings fresh;
        HeapSettings untouched;
        bool wrongValue = false;
        EXPECT_TRUE(fresh.parseOption(c.option, wrongValue, c.next)) << c.option;
        EXPECT_TRUE(wrongValue) << c.option;
        for (int i = 0; i < HeapSettings::kLoadBands; ++i) {
            EXPECT_EQ(fresh.loads[i], untouched.loads[i]) << c.option;
            EXPECT_EQ(fresh.loadCaps[i], untouched.loadCaps[i]) << c.option;
        }
        EXPECT_EQ(fresh.workShare, 0.25) << c.option;
        EXPECT_EQ(fresh.loadCeiling, 1.15) << c.option;
        EXPECT_EQ(fresh.hardLimit, untouched.hardLimit) << c.option;
    }
}

TEST(HeapOptions, ValuesFromTheTextOrTheNextArgument)
{
    HeapSettings settings;
    bool wrong = true;
    EXPECT_TRUE(settings.parseOption("-memlimit", wrong, "1000"));
    EXPECT_FALSE(wrong);
    EXPECT_EQ(settings.hardLimit, 1000);
    EXPECT_TRUE(settings.parseOption("-memlimit=2000", wrong, nullptr));
    EXPECT_EQ(settings.hardLimit, 2000);
    EXPECT_TRUE(settings.parseOption("-gcwork", wrong, "0.5"));
    EXPECT_EQ(settings.workShare, 0.5);
    EXPECT_TRUE(settings.parseOption("-loadCeiling = 1.5", wrong, nullptr));
    EXPECT_FALSE(wrong);
    EXPECT_EQ(settings.loadCeiling, 1.5);
    EXPECT_TRUE(settings.parseOption("-load", wrong, "4"));
    EXPECT_EQ(settings.loads[0], 4);
    EXPECT_EQ(settings.loadCaps[0], DBL_MAX);

    EXPECT_TRUE(settings.parseOption("-memstats", wrong, nullptr));
    EXPECT_TRUE(settings.memStats);
    EXPECT_FALSE(settings.verbose);
    EXPECT_TRUE(settings.parseOption("-memstats-verbose", wrong, nullptr));
    EXPECT_TRUE(settings.verbose);
    EXPECT_TRUE(settings.parseOption("-eagersweep", wrong, nullptr));
    EXPECT_TRUE(settings.eagerSweep);
    EXPECT_FALSE(settings.parseOption("-unknown", wrong, nullptr));
    EXPECT_FALSE(settings.parseOption("-loads 2", wrong, nullptr));
}

TEST_F(GCHeapTest, OptionsChangeTheLiveSettings)
{
    bool wrong = false;
    EXPECT_TRUE(heap().parseOption("-memlimit 5000", wrong, nullptr));
    EXPECT_EQ(heap().settings().hardLimit, 5000);
}

TEST(HeapAborts, ObjectTooLargeText)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            GCHeap::abortObjectTooLarge();
        },
        ::testing::KilledBySignal(SIGABRT),
        "Implementation limit exceeded: attempting to allocate too-large object\n+error: out of memory");
}

TEST(HeapAborts, InconsistentStateText)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            GCHeap::abortInconsistentState("Failed to abort");
        },
        ::testing::KilledBySignal(SIGABRT), "Inconsistent heap state: Failed to abort\n+error: out of memory");
}

// A bare frame (as test fixtures make) has no jump point: the abort ends the process, its message
// shown, instead of jumping through an unset buffer.
TEST(HeapAborts, AFrameWithNoJumpPointEndsTheProcessWithTheMessage)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            if (GCHeap::instance())
                GCHeap::destroy();
            GCHeap::create(HeapSettings());
            platformEntryLock().lock();
            HeapEntryFrame frame;
            platformEntryLock().unlock();
            GCHeap::abortInconsistentState("thrown outside every try frame");
        },
        ::testing::KilledBySignal(SIGABRT), "Inconsistent heap state: thrown outside every try frame");
}

TEST(HeapAborts, ExitCodeEndsTheProcessWithIt)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            if (GCHeap::instance())
                GCHeap::destroy();
            HeapSettings settings;
            settings.abortExitCode = 128;
            GCHeap::create(settings);
            GCHeap::abortOutOfMemory();
        },
        ::testing::ExitedWithCode(128), "error: out of memory");
}

// Counts its unwind calls; optionally unlinks itself during the call.
class CountingUnwind : public AbortUnwindObject
{
public:
    explicit CountingUnwind(bool unlinksItself) : unlinksItself_(unlinksItself) {}
    void unwind() override
    {
        ++calls;
        if (unlinksItself_)
            unlinkFromFrame();
    }
    int calls = 0;

private:
    bool unlinksItself_;
};

struct AbortRun
{
    CountingUnwind* keeps;
    CountingUnwind* unlinks;
    int jumped;
    bool refusedHere;
    bool refusedElsewhere;
    HeapStatus statusAfterJump;
};

// One entry from the platform, following the entry protocol; the frames between the set-jump
// point and the abort own nothing with a destructor.
__attribute__((noinline)) void enterAndRunOutOfMemory(AbortRun& run)
{
    platformEntryLock().lock();
    if (GCHeap::entryRefused()) {
        platformEntryLock().unlock();
        return;
    }
    HeapEntryFrame frame;
    platformEntryLock().unlock();
    if (setjmp(frame.jumpBuffer()) == 0) {
        run.keeps->linkIntoCurrentFrame();
        run.unlinks->linkIntoCurrentFrame();
        GCHeap::instance()->allocPages(1000);
    } else {
        run.jumped = 1;
        run.statusAfterJump = GCHeap::instance()->status();
        run.refusedHere = GCHeap::entryRefused();
        bool refused = false;
        std::thread other([&refused] { refused = GCHeap::entryRefused(); });
        other.join();
        run.refusedElsewhere = refused;
    }
}

TEST_F(HardLimitTest, OutOfMemoryUnwindsToTheEntryFrame)
{
    LogCapture log;
    RecordingListener listener;
    heap().addMemoryStatusListener(&listener);
    CountingUnwind keeps(false);
    CountingUnwind unlinks(true);
    AbortRun run{&keeps, &unlinks, 0, true, false, HeapStatus::normal};
    enterAndRunOutOfMemory(run);

    EXPECT_EQ(run.jumped, 1);
    EXPECT_EQ(run.statusAfterJump, HeapStatus::abort);
    EXPECT_FALSE(run.refusedHere);
    EXPECT_TRUE(run.refusedElsewhere);
    EXPECT_EQ(keeps.calls, 1);
    EXPECT_EQ(unlinks.calls, 1);
    EXPECT_FALSE(keeps.linked());
    EXPECT_FALSE(unlinks.linked());
    EXPECT_NE(log.text().find("error: out of memory\n"), std::string::npos);
    // Leaving the last frame told the listeners and took the heap down.
    EXPECT_NE(listener.events.find("(3,3)"), std::string::npos);
    EXPECT_EQ(GCHeap::instance(), nullptr);
    EXPECT_TRUE(GCHeap::entryRefused());
}

TEST_F(GCHeapTest, NestedEntryOnTheSameThreadSharesTheOuterFrame)
{
    EXPECT_EQ(HeapEntryFrame::current(), nullptr);
    {
        HeapEntryFrame outer;
        EXPECT_TRUE(outer.active());
        EXPECT_EQ(heap().entryCount(), 1);
        {
            HeapEntryFrame inner;
            EXPECT_FALSE(inner.active());
            EXPECT_EQ(heap().entryCount(), 1);
            EXPECT_EQ(HeapEntryFrame::current(), &outer);
        }
        GC* collector = reinterpret_cast<GC*>(0x2000);
        outer.setCollector(collector);
        outer.setSuspended(true);
        {
            HeapEntryFrame afterSuspend;
            EXPECT_TRUE(afterSuspend.active());
            EXPECT_EQ(afterSuspend.collector(), collector);
            EXPECT_EQ(heap().entryCount(), 2);
            EXPECT_EQ(HeapEntryFrame::current(), &afterSuspend);
        }
        EXPECT_EQ(HeapEntryFrame::current(), &outer);
    }
    EXPECT_EQ(heap().entryCount(), 0);
    EXPECT_EQ(HeapEntryFrame::current(), nullptr);
}

TEST_F(GCHeapTest, EntryIsRefusedOnlyWithoutAHeap)
{
    EXPECT_FALSE(GCHeap::entryRefused());
    GCHeap::destroy();
    EXPECT_TRUE(GCHeap::entryRefused());
}

TEST_F(GCHeapTest, RemovingACollectorClearsItAsTheThreadsCurrentOne)
{
    GC* collector = reinterpret_cast<GC*>(0x1000);
    heap().addCollector(collector);
    EXPECT_EQ(heap().collectorCount(), 1u);
    HeapEntryFrame frame;
    frame.setCollector(collector);
    heap().removeCollector(collector);
    EXPECT_EQ(frame.collector(), nullptr);
    EXPECT_EQ(heap().collectorCount(), 0u);
}

TEST_F(GCHeapTest, GrossStatisticsLines)
{
    heap().manualAllocator().alloc(64);
    LogCapture log;
    heap().printGrossStats();
    const std::string& text = log.text();
    const char* labels[] = {"[mem] ------- gross stats -----\n", "[mem] private ", "[mem]\t ovgc ",
                            "[mem]\t\t unmanaged ", "[mem]\t\t managed ", "[mem]\t\t free ", "[mem]\t other ",
                            "[mem] \tunmanaged overhead  ", "[mem] \tmanaged overhead  ",
                            "[mem] number of collectors 0\n", "[mem] -------- gross stats end -----\n"};
    size_t position = 0;
    for (const char* label : labels) {
        size_t found = text.find(label, position);
        ASSERT_NE(found, std::string::npos) << label;
        position = found;
    }
    EXPECT_NE(text.find("[mem]\t ovgc 65 (260K) "), std::string::npos) << text;
    EXPECT_NE(text.find("[mem]\t\t unmanaged 1 (4K) "), std::string::npos) << text;
}

TEST(SystemAllocator, ZeroFillAndNullForSizeZero)
{
    unsigned char* memory = static_cast<unsigned char*>(GCHeap::systemAlloc(1000, GCHeap::kSystemZero));
    ASSERT_NE(memory, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(memory[i], 0);
    GCHeap::systemFree(memory);
    EXPECT_EQ(GCHeap::systemAllocIfNonZero(0, false), nullptr);
    GCHeap::freeIfNotNull(nullptr);
    GCHeap::systemFree(nullptr);
}

TEST(SystemAllocator, FailureAsksTheListenersAndTriesOnceMore)
{
    if (!GCHeap::instance())
        GCHeap::create(HeapSettings());
    RecordingListener listener;
    GCHeap::instance()->addMemoryStatusListener(&listener);
    platformFailNextAllocs(1);
    void* memory = GCHeap::systemAlloc(64);
    EXPECT_NE(memory, nullptr);
    EXPECT_EQ(listener.events, "(0,0)");
    GCHeap::systemFree(memory);
    // A may-fail request answers null at once.
    platformFailNextAllocs(1);
    EXPECT_EQ(GCHeap::systemAlloc(64, GCHeap::kSystemMayFail), nullptr);
    EXPECT_EQ(listener.events, "(0,0)");
    platformFailNextAllocs(0);
    GCHeap::instance()->removeMemoryStatusListener(&listener);
}

TEST(SystemAllocator, AFailedResizeAsksTheListenersAndAMayFailOneKeepsTheBlock)
{
    if (!GCHeap::instance())
        GCHeap::create(HeapSettings());
    RecordingListener listener;
    GCHeap::instance()->addMemoryStatusListener(&listener);
    auto* memory = static_cast<char*>(GCHeap::systemAlloc(16));
    std::memcpy(memory, "fifteen letters", 16);
    platformFailNextAllocs(1);
    memory = static_cast<char*>(GCHeap::systemRealloc(memory, 4096));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(listener.events, "(0,0)");
    EXPECT_STREQ(memory, "fifteen letters");
    platformFailNextAllocs(1);
    EXPECT_EQ(GCHeap::systemRealloc(memory, 8192, GCHeap::kSystemMayFail), nullptr);
    EXPECT_STREQ(memory, "fifteen letters");
    EXPECT_EQ(listener.events, "(0,0)");
    GCHeap::systemFree(memory);
    platformFailNextAllocs(0);
    GCHeap::instance()->removeMemoryStatusListener(&listener);
}

} // namespace
} // namespace gc::testing
