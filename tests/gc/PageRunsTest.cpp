#include "HeapFixture.h"

#include "platform/host/darwin/VirtualMemory.h"

#include <cstring>
#include <random>
#include <vector>

namespace gc::testing {
namespace {

uint64_t pageNumber(const void* address)
{
    return reinterpret_cast<uintptr_t>(address) >> 12;
}

char* pagesAfter(void* base, uint64_t pages)
{
    return static_cast<char*>(base) + pages * GCHeap::kPageSize;
}

// The free runs of one list as (first page offset from base, size) pairs.
std::vector<uint64_t> freeSizes(const PageRuns& runs, int list)
{
    std::vector<uint64_t> sizes;
    const PageRun* head = runs.freeList(list);
    for (const PageRun* run = head->next; run != head; run = run->next)
        sizes.push_back(run->size);
    return sizes;
}

bool listHoldsRunAt(const PageRuns& runs, int list, const void* base, uint64_t size)
{
    const PageRun* head = runs.freeList(list);
    for (const PageRun* run = head->next; run != head; run = run->next) {
        if (run->base == base && run->size == size)
            return true;
    }
    return false;
}

class PageRunsTest : public HeapFixture
{
protected:
    // Grows the heap by thirty runs of ten pages and frees them, so that most of it is free.
    void growByFreeRuns()
    {
        std::vector<void*> taken;
        for (int i = 0; i < 30; ++i)
            taken.push_back(heap().allocPages(10));
        for (void* run : taken)
            heap().freePages(run);
    }
};

TEST_F(PageRunsTest, FreeListIndexBySize)
{
    struct Case
    {
        uint64_t pages;
        int list;
    } cases[] = {{1, 0}, {16, 15}, {17, 15}, {24, 16}, {127, 28}, {128, 29}, {5000, 29}};
    for (const Case& c : cases)
        EXPECT_EQ(PageRuns::freeListIndex(c.pages), c.list) << c.pages;
}

TEST_F(PageRunsTest, CreationCommitsTheInitialPagesWithTableAndRegionPage)
{
    EXPECT_EQ(heap().totalSize(), 64u + 1);
    EXPECT_EQ(heap().allocatedPages(), runs().tablePages() + runs().regionRecordPages());
    EXPECT_EQ(runs().regionRecordPages(), 1u);
    // A small first request reserves 16 MB and commits only the initial pages of it.
    const HeapRegion* region = runs().regions();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->next, nullptr);
    EXPECT_EQ(uint64_t(region->reserveTop - region->base), 4096u * GCHeap::kPageSize);
    EXPECT_EQ(uint64_t(region->commitTop - region->base), 64u * GCHeap::kPageSize);
}

class SplitHalvesTest : public HeapFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SplitHalvesTest, FreeingBothHalvesInEitherOrderRestoresOneRun)
{
    void* before = heap().allocPages(1);
    void* run = heap().allocPages(10);
    void* after = heap().allocPages(1);
    heap().freePages(run);
    ASSERT_TRUE(listHoldsRunAt(runs(), PageRuns::freeListIndex(10), run, 10));

    void* front = heap().allocPages(4);
    void* back = heap().allocPages(6);
    ASSERT_EQ(front, run);
    ASSERT_EQ(back, pagesAfter(run, 4));
    if (GetParam()) {
        heap().freePages(front);
        heap().freePages(back);
    } else {
        heap().freePages(back);
        heap().freePages(front);
    }
    EXPECT_TRUE(listHoldsRunAt(runs(), PageRuns::freeListIndex(10), run, 10));
    EXPECT_TRUE(freeSizes(runs(), PageRuns::freeListIndex(4)).empty());
    EXPECT_TRUE(freeSizes(runs(), PageRuns::freeListIndex(6)).empty());
    heap().freePages(before);
    heap().freePages(after);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, SplitHalvesTest, ::testing::Bool());

TEST_F(PageRunsTest, AlignedRequestSplitsTheGapAndTheTailOff)
{
    // Single pages until the next one is 1 modulo 4, then an 8-page run fenced on both sides.
    std::vector<void*> fences;
    fences.push_back(heap().allocPages(1));
    while ((pageNumber(fences.back()) + 1) % 4 != 1)
        fences.push_back(heap().allocPages(1));
    void* run = heap().allocPages(8);
    ASSERT_EQ(pageNumber(run) % 4, 1u);
    fences.push_back(heap().allocPages(1));
    heap().freePages(run);

    void* aligned = heap().allocPages(3, GCHeap::kExpand, 4);
    EXPECT_EQ(aligned, pagesAfter(run, 3));
    EXPECT_EQ(pageNumber(aligned) % 4, 0u);
    EXPECT_TRUE(listHoldsRunAt(runs(), PageRuns::freeListIndex(3), run, 3));
    EXPECT_TRUE(listHoldsRunAt(runs(), PageRuns::freeListIndex(2), pagesAfter(run, 6), 2));

    heap().freePages(aligned);
    for (void* fence : fences)
        heap().freePages(fence);
}

TEST_F(PageRunsTest, LargeRequestGetsARegionOfItsOwn)
{
    uint64_t total = heap().totalSize();
    void* large = heap().allocPages(300);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap().totalSize(), total + 300);
    EXPECT_EQ(runs().largeRegionPages(), 300u);
    EXPECT_EQ(heap().runSize(large), 300u);
    std::memset(large, 0xab, 300 * GCHeap::kPageSize);

    heap().freePages(large);
    EXPECT_EQ(heap().totalSize(), total);
    EXPECT_EQ(runs().largeRegionPages(), 0u);
    EXPECT_EQ(heap().runSize(large), 0u);
}

TEST_F(PageRunsTest, LargeAlignedRequestIsAligned)
{
    void* large = heap().allocPages(256, GCHeap::kExpand, 64);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(pageNumber(large) % 64, 0u);
    heap().freePages(large);
}

TEST_F(PageRunsTest, GrowingByOnePageGrowsByThirtyTwo)
{
    std::vector<void*> rest = takeAllFreePages();
    uint64_t total = heap().totalSize();
    void* page = heap().allocPages(1);
    EXPECT_EQ(heap().totalSize(), total + 32);
    heap().freePages(page);
    freeAll(rest);
}

TEST_F(PageRunsTest, GrowthPastTheTableMovesIt)
{
    // Enough descriptors that the table outgrows its run several times.
    std::vector<void*> runsTaken;
    for (int i = 0; i < 40; ++i)
        runsTaken.push_back(heap().allocPages(200));
    EXPECT_GE(heap().totalSize(), 40u * 200u);
    EXPECT_GT(runs().tablePages(), 1u);
    for (void* run : runsTaken) {
        std::memset(run, 1, 200 * GCHeap::kPageSize);
        EXPECT_EQ(heap().runSize(run), 200u);
    }
    for (void* run : runsTaken)
        heap().freePages(run);
    EXPECT_EQ(heap().allocatedPages(), runs().tablePages() + runs().regionRecordPages());
}

TEST_F(PageRunsTest, HeapGrownPageByPageMovesItsTableRarely)
{
    // 12000 single pages grow the heap 32 pages at a time; a table sized exactly for its
    // descriptors would move at every few of those 375 expansions, copying itself each time.
    std::vector<void*> pages;
    int moves = 0;
    // The table's run grows only by moving.
    uint64_t tablePages = runs().tablePages();
    for (int i = 0; i < 12000; ++i) {
        pages.push_back(heap().allocPages(1));
        if (runs().tablePages() != tablePages) {
            tablePages = runs().tablePages();
            ++moves;
        }
    }
    EXPECT_LE(moves, 12);
    for (void* page : pages) {
        std::memset(page, 1, GCHeap::kPageSize);
        EXPECT_EQ(heap().runSize(page), 1u);
    }
    for (void* page : pages)
        heap().freePages(page);
    EXPECT_EQ(heap().allocatedPages(), runs().tablePages() + runs().regionRecordPages());
}

TEST_F(PageRunsTest, DecommitNeverShrinksBelowInitialPages)
{
    growByFreeRuns();
    ASSERT_GT(heap().totalSize(), 300u);
    heap().decommitFreePages();
    EXPECT_GE(heap().totalSize(), 64u);
    EXPECT_LT(heap().totalSize(), 300u);
    EXPECT_GT(runs().decommittedPages(), 0u);

    // Once at the initial size nothing more goes, however much is free.
    freeAll(takeAllFreePages());
    uint64_t total = heap().totalSize();
    heap().decommitFreePages();
    EXPECT_GE(heap().totalSize(), 64u);
    EXPECT_LE(heap().totalSize(), total);
}

// A slice hands its pages back in steps and stops at its deadline: one already past lets one
// step through, and the pass without a deadline then returns what the same limits left.
TEST_F(PageRunsTest, DecommitWithADeadlineStopsAfterTheStepThatFindsItPast)
{
    growByFreeRuns();
    uint64_t total = heap().totalSize();

    uint64_t first = heap().decommitFreePages(UINT64_MAX, 1);
    EXPECT_EQ(first, PageRuns::kDecommitStepPages);
    EXPECT_EQ(heap().totalSize(), total - first);
    EXPECT_EQ(heap().decommitFreePages(3, 1), 3u);

    uint64_t rest = heap().decommitFreePages();
    EXPECT_GT(rest, PageRuns::kDecommitStepPages);
    EXPECT_EQ(runs().decommittedPages(), first + 3 + rest);
}

TEST_F(PageRunsTest, DecommitLeavesAHeapThatIsAtMostAQuarterFree)
{
    void* most = heap().allocPages(freePages() - 8);
    uint64_t total = heap().totalSize();
    ASSERT_LE(100 * freePages(), 25 * total);
    heap().decommitFreePages();
    EXPECT_EQ(heap().totalSize(), total);
    EXPECT_EQ(runs().decommittedPages(), 0u);
    heap().freePages(most);
}

class RecommitTest : public HeapFixture, public ::testing::WithParamInterface<bool>
{
protected:
    HeapSettings settings() const override
    {
        HeapSettings recommit = HeapFixture::settings();
        recommit.initialPages = 32;
        recommit.commitWholeRuns = GetParam();
        return recommit;
    }
};

INSTANTIATE_TEST_SUITE_P(WholeOrPieces, RecommitTest, ::testing::Bool());

TEST_P(RecommitTest, DecommittedPagesComeBackZeroed)
{
    std::vector<void*> taken;
    for (int i = 0; i < 20; ++i) {
        taken.push_back(heap().allocPages(16));
        std::memset(taken.back(), 0x5a, 16 * GCHeap::kPageSize);
    }
    for (void* run : taken)
        heap().freePages(run);
    heap().decommitFreePages();
    ASSERT_GT(runs().decommittedPages(), 0u);

    // Take everything back: uncommitted runs are recommitted, and a zero request is honoured.
    uint64_t wanted = freePages() + runs().decommittedPages();
    std::vector<void*> again;
    for (uint64_t got = 0; got + 16 <= wanted; got += 16) {
        void* run = heap().allocPages(16, GCHeap::kExpand | GCHeap::kZero);
        const unsigned char* bytes = static_cast<const unsigned char*>(run);
        for (size_t i = 0; i < 16 * GCHeap::kPageSize; i += 512)
            ASSERT_EQ(bytes[i], 0) << i;
        again.push_back(run);
    }
    for (void* run : again)
        heap().freePages(run);

}

TEST_P(RecommitTest, RequestAcrossUncommittedAndCommittedNeighboursMergesThem)
{
    // A large allocated run keeps the free share low, so the pass decommits only part of the
    // freed run in the middle and frees its tail again, committed.
    void* kept = heap().allocPages(200);
    void* before = heap().allocPages(1);
    unsigned char* middle = static_cast<unsigned char*>(heap().allocPages(100));
    void* after = heap().allocPages(1);
    std::memset(middle, 0x99, 100 * GCHeap::kPageSize);
    heap().freePages(middle);
    heap().decommitFreePages();
    uint64_t decommitted = runs().decommittedPages();
    ASSERT_GT(decommitted, 0u);
    ASSERT_LT(decommitted, 100u);
    uint64_t total = heap().totalSize();

    unsigned char* merged = static_cast<unsigned char*>(heap().allocPages(100, GCHeap::kExpand | GCHeap::kZero));
    EXPECT_EQ(merged, middle);
    EXPECT_EQ(runs().decommittedPages(), 0u);
    EXPECT_EQ(heap().totalSize(), total + decommitted);
    for (size_t i = 0; i < 100 * GCHeap::kPageSize; i += 256)
        ASSERT_EQ(merged[i], 0) << i;
    heap().freePages(merged);
    heap().freePages(before);
    heap().freePages(after);
    heap().freePages(kept);
}

TEST_P(RecommitTest, APageFromALongDecommittedRunCommitsAGrowthStepAhead)
{
    void* kept = heap().allocPages(10);
    void* middle = heap().allocPages(250);
    heap().freePages(middle);
    heap().decommitFreePages();
    ASSERT_GT(runs().decommittedPages(), 64u);
    std::vector<void*> committed = takeAllFreePages();

    const uint64_t decommitted = runs().decommittedPages();
    std::vector<void*> pages{heap().allocPages(1)};
    EXPECT_EQ(runs().decommittedPages(), decommitted - 32);
    for (int i = 1; i < 32; ++i)
        pages.push_back(heap().allocPages(1));
    EXPECT_EQ(runs().decommittedPages(), decommitted - 32);
    pages.push_back(heap().allocPages(1));
    EXPECT_EQ(runs().decommittedPages(), decommitted - 64);
    freeAll(pages);
    freeAll(committed);
    heap().freePages(kept);
}

TEST_F(PageRunsTest, ZeroRequestClearsReusedDirtyPages)
{
    void* run = heap().allocPages(4);
    std::memset(run, 0xff, 4 * GCHeap::kPageSize);
    heap().freePages(run);
    void* again = heap().allocPages(4, GCHeap::kExpand | GCHeap::kZero);
    ASSERT_EQ(again, run);
    const unsigned char* bytes = static_cast<const unsigned char*>(again);
    for (size_t i = 0; i < 4 * GCHeap::kPageSize; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    heap().freePages(again);
}

class SmallHeapTest : public HeapFixture
{
protected:
    HeapSettings settings() const override
    {
        HeapSettings small = HeapFixture::settings();
        small.initialPages = 32;
        return small;
    }
};

TEST_F(SmallHeapTest, RunWhoseDecommitFailsLeavesTheHeap)
{
    void* before = heap().allocPages(1);
    void* middle = heap().allocPages(100);
    void* after = heap().allocPages(1);
    std::memset(after, 0x42, GCHeap::kPageSize);
    heap().freePages(middle);
    uint64_t total = heap().totalSize();

    platform::darwin::failNextDecommits(1);
    heap().decommitFreePages();
    platform::darwin::failNextDecommits(0);
    // The run is gone (one descriptor stays as the sentinel between the two parts) and the
    // rest of the pass still decommitted.
    EXPECT_LE(heap().totalSize(), total - 99);
    EXPECT_GT(runs().decommittedPages(), 0u);
    int described = 0;
    for (const HeapRegion* region = runs().regions(); region; region = region->next)
        described += region->blockIndex >= 0;
    EXPECT_EQ(described, 2);

    // Both neighbours are still runs of their own, and the heap keeps serving.
    EXPECT_EQ(heap().runSize(before), 1u);
    EXPECT_EQ(heap().runSize(after), 1u);
    EXPECT_EQ(static_cast<unsigned char*>(after)[100], 0x42);
    std::vector<void*> more;
    for (int i = 0; i < 8; ++i) {
        more.push_back(heap().allocPages(20, GCHeap::kExpand | GCHeap::kZero));
        std::memset(more.back(), i, 20 * GCHeap::kPageSize);
    }
    freeAll(more);
    heap().freePages(before);
    heap().freePages(after);
    EXPECT_EQ(heap().allocatedPages(), runs().tablePages() + runs().regionRecordPages());
}

TEST_F(SmallHeapTest, RandomTrafficKeepsRunsDisjointAndTheCountsRight)
{
    struct Held
    {
        unsigned char* base;
        uint64_t pages;
        unsigned char mark;
    };
    std::mt19937 random(12345);
    std::vector<Held> held;
    for (int step = 0; step < 3000; ++step) {
        uint32_t choice = random() % 100;
        if (choice < 55 || held.empty()) {
            uint64_t pages = 1 + random() % (choice < 5 ? 400 : 40);
            uint64_t alignment = uint64_t(1) << (random() % 4);
            unsigned char* base = static_cast<unsigned char*>(heap().allocPages(pages, GCHeap::kExpand, alignment));
            ASSERT_NE(base, nullptr);
            ASSERT_EQ((reinterpret_cast<uintptr_t>(base) >> 12) % alignment, 0u);
            unsigned char mark = static_cast<unsigned char>(step);
            std::memset(base, mark, pages * GCHeap::kPageSize);
            held.push_back({base, pages, mark});
        } else if (choice < 97) {
            size_t index = random() % held.size();
            Held run = held[index];
            for (uint64_t offset = 0; offset < run.pages * GCHeap::kPageSize; offset += 1024)
                ASSERT_EQ(run.base[offset], run.mark) << step;
            ASSERT_EQ(heap().runSize(run.base), run.pages);
            heap().freePages(run.base);
            held[index] = held.back();
            held.pop_back();
        } else {
            heap().decommitFreePages();
        }
    }
    for (const Held& run : held)
        heap().freePages(run.base);
    EXPECT_EQ(heap().allocatedPages(), runs().tablePages() + runs().regionRecordPages());
    EXPECT_EQ(runs().largeRegionPages(), 0u);
    heap().decommitFreePages();
    EXPECT_GE(heap().totalSize(), 32u);
}

class VerboseHeapTest : public HeapFixture
{
protected:
    HeapSettings settings() const override
    {
        HeapSettings verbose = HeapFixture::settings();
        verbose.verbose = true;
        return verbose;
    }
};

TEST_F(VerboseHeapTest, HeapMapShowsAllocatedFreeAndUncommittedPages)
{
    LogCapture log;
    void* run = heap().allocPages(2);
    heap().printGrossStats();
    const std::string& text = log.text();
    EXPECT_NE(text.find("Heap representation format: \n"
                        "region base address - commitTop/reserveTop\n"
                        "[0 == free, 1 == committed, - = uncommitted]*\n"),
              std::string::npos);
    // Table, region records and the two pages, then free pages, then the reserved tail.
    std::string pages = std::string(runs().tablePages() + 1 + 2, '1') + std::string(64 - runs().tablePages() - 3, '0') + "---";
    EXPECT_NE(text.find(pages), std::string::npos);
    heap().freePages(run);
}

} // namespace
} // namespace gc::testing
