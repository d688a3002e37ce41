#include "HeapFixture.h"

#include "gc/FixedAlloc.h"
#include "gc/ManualAllocator.h"

#include <cstring>

#include <random>
#include <thread>
#include <vector>

namespace gc::testing {
namespace {

using ManualAllocatorTest = HeapFixture;

bool pageAligned(const void* address)
{
    return (reinterpret_cast<uintptr_t>(address) & 4095) == 0;
}

TEST_F(ManualAllocatorTest, RequestsGoToTheSmallestPoolThatHoldsThem)
{
    struct Case
    {
        size_t request;
        uint32_t itemSize;
    } cases[] = {{0, 8},      {1, 8},      {8, 8},       {9, 16},      {176, 176},   {177, 192},
                 {232, 232},  {233, 248},  {1009, 1344}, {2015, 2016}, {2016, 2016}};
    ManualAllocator& allocator = heap().manualAllocator();
    for (const Case& c : cases)
        EXPECT_EQ(allocator.poolFor(c.request).itemSize(), c.itemSize) << c.request;
}

TEST_F(ManualAllocatorTest, LastPoolHoldsTwoItemsAndOneByteMoreTakesAPage)
{
    ManualAllocator& allocator = heap().manualAllocator();
    FixedAlloc& last = allocator.poolFor(2016);
    EXPECT_EQ(last.itemsPerBlock(), 2u);
    void* a = allocator.alloc(2016);
    void* b = allocator.alloc(2016);
    EXPECT_EQ(FixedBlock::of(a), FixedBlock::of(b));
    EXPECT_EQ(last.numBlocks(), 1u);
    EXPECT_FALSE(pageAligned(a));

    void* page = allocator.alloc(2017);
    EXPECT_TRUE(pageAligned(page));
    EXPECT_EQ(allocator.largePages(), 1u);
    EXPECT_EQ(heap().runSize(page), 1u);
    allocator.free(page);
    EXPECT_EQ(allocator.largePages(), 0u);
    allocator.free(a);
    allocator.free(b);
}

TEST_F(ManualAllocatorTest, FreeingTheLastItemReturnsThePage)
{
    ManualAllocator& allocator = heap().manualAllocator();
    uint64_t allocated = heap().allocatedPages();
    void* item = allocator.alloc(40);
    EXPECT_EQ(allocator.poolFor(40).numBlocks(), 1u);
    EXPECT_EQ(heap().allocatedPages(), allocated + 1);
    allocator.free(item);
    EXPECT_EQ(allocator.poolFor(40).numBlocks(), 0u);
    EXPECT_EQ(heap().allocatedPages(), allocated);
}

TEST_F(ManualAllocatorTest, FreeingIntoAFullBlockOffersItFirst)
{
    ManualAllocator& allocator = heap().manualAllocator();
    FixedAlloc& pool = allocator.poolFor(1008);
    ASSERT_EQ(pool.itemsPerBlock(), 4u);
    std::vector<void*> full;
    for (int i = 0; i < 4; ++i)
        full.push_back(allocator.alloc(1008));
    void* second = allocator.alloc(1008);
    ASSERT_NE(FixedBlock::of(second), FixedBlock::of(full[0]));
    EXPECT_EQ(pool.firstFreeBlock(), FixedBlock::of(second));

    allocator.free(full[2]);
    EXPECT_EQ(pool.firstFreeBlock(), FixedBlock::of(full[0]));
    EXPECT_EQ(allocator.alloc(1008), full[2]);
    for (void* item : full)
        allocator.free(item);
    allocator.free(second);
    EXPECT_EQ(pool.numBlocks(), 0u);
}

TEST_F(ManualAllocatorTest, ZeroFlagClearsReusedItems)
{
    ManualAllocator& allocator = heap().manualAllocator();
    void* keep = allocator.alloc(64);
    unsigned char* item = static_cast<unsigned char*>(allocator.alloc(64));
    for (int i = 0; i < 64; ++i)
        item[i] = 0xee;
    allocator.free(item);
    unsigned char* again = static_cast<unsigned char*>(allocator.alloc(64, ManualAllocator::kZero));
    ASSERT_EQ(again, item);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(again[i], 0);
    allocator.free(again);
    allocator.free(keep);
}

TEST_F(ManualAllocatorTest, FindBlockAnswersTheItemOrRunStart)
{
    ManualAllocator& allocator = heap().manualAllocator();
    char* small = static_cast<char*>(allocator.alloc(8));
    void* start = nullptr;
    size_t size = 0;
    ASSERT_TRUE(allocator.findBlock(small + 5, start, size));
    EXPECT_EQ(start, small);
    EXPECT_EQ(size, 8u);

    char* large = static_cast<char*>(allocator.alloc(3 * 4096 - 100));
    ASSERT_TRUE(allocator.findBlock(large + 4096 + 17, start, size));
    EXPECT_EQ(start, large);
    EXPECT_EQ(size, 3u * 4096u);

    char* object = static_cast<char*>(allocator.alloc(300));
    allocator.noteAllocation(object, 300);
    ASSERT_TRUE(allocator.findBlock(object + 299, start, size));
    EXPECT_EQ(start, object);
    EXPECT_EQ(size, 300u);

    int onTheStack = 0;
    EXPECT_FALSE(allocator.findBlock(&onTheStack, start, size));
    allocator.free(small);
    allocator.free(large);
    allocator.free(object);
}

TEST_F(ManualAllocatorTest, UsageCountsItemsAndLargePages)
{
    ManualAllocator& allocator = heap().manualAllocator();
    void* a = allocator.alloc(100);
    void* b = allocator.alloc(100);
    void* c = allocator.alloc(9000);
    ManualAllocator::Usage usage = allocator.usage();
    EXPECT_EQ(usage.bytesInUse, 2u * 104u + 3u * 4096u);
    EXPECT_EQ(usage.totalPages, 1u + 3u);
    allocator.free(a);
    allocator.free(b);
    allocator.free(c);
    EXPECT_EQ(allocator.usage().bytesInUse, 0u);
}

TEST_F(ManualAllocatorTest, ProcessWideShortcuts)
{
    void* memory = manualAlloc(24);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(heap().manualAllocator().poolFor(24).numBlocks(), 1u);
    manualFree(memory);
    manualFree(nullptr);
    EXPECT_EQ(heap().manualAllocator().poolFor(24).numBlocks(), 0u);
}

TEST_F(ManualAllocatorTest, ThreadsAllocateAndFreeConcurrently)
{
    auto traffic = [](unsigned seed, bool* intact) {
        std::mt19937 random(seed);
        std::vector<std::pair<unsigned char*, size_t>> held;
        for (int step = 0; step < 3000; ++step) {
            if (held.size() < 50 && random() % 3 != 0) {
                size_t size = random() % 8 == 0 ? 2017 + random() % 9000 : 1 + random() % 2016;
                unsigned char* memory = static_cast<unsigned char*>(manualAlloc(size));
                std::memset(memory, int(seed), size);
                held.push_back({memory, size});
            } else if (!held.empty()) {
                size_t index = random() % held.size();
                auto [memory, size] = held[index];
                for (size_t i = 0; i < size; i += 64)
                    *intact = *intact && memory[i] == static_cast<unsigned char>(seed);
                manualFree(memory);
                held[index] = held.back();
                held.pop_back();
            }
        }
        for (auto [memory, size] : held)
            manualFree(memory);
    };
    bool intact[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(traffic, t + 1, &intact[t]);
    for (std::thread& thread : threads)
        thread.join();
    for (bool each : intact)
        EXPECT_TRUE(each);
    EXPECT_EQ(heap().manualAllocator().usage().bytesInUse, 0u);
    EXPECT_EQ(heap().manualAllocator().usage().totalPages, 0u);
}

class ExhaustedHeapTest : public HeapFixture
{
protected:
    HeapSettings settings() const override
    {
        HeapSettings limited = HeapFixture::settings();
        // The initial pages and the table's sentinel: the heap can never grow.
        limited.hardLimit = 65;
        return limited;
    }
};

TEST_F(ExhaustedHeapTest, PoolWithoutAPageReturnsNullWhenAllowed)
{
    std::vector<void*> rest = takeAllFreePages();
    ManualAllocator& allocator = heap().manualAllocator();
    EXPECT_EQ(allocator.alloc(48, ManualAllocator::kCanFail), nullptr);
    EXPECT_EQ(allocator.poolFor(48).numBlocks(), 0u);
    EXPECT_EQ(allocator.alloc(10000, ManualAllocator::kCanFail), nullptr);
    EXPECT_EQ(allocator.largePages(), 0u);
    freeAll(rest);
}

TEST_F(ExhaustedHeapTest, PoolWithoutAPageAbortsOtherwise)
{
    std::vector<void*> rest = takeAllFreePages();
    EXPECT_EXIT(
        {
            logToStandardError();
            heap().manualAllocator().alloc(48);
        },
        ::testing::KilledBySignal(SIGABRT), "error: out of memory");
    freeAll(rest);
}

TEST(FixedAllocSizes, ItemsPerBlockFromTheItemArea)
{
    EXPECT_EQ(FixedAlloc(nullptr, 8).itemsPerBlock(), 504u);
    EXPECT_EQ(FixedAlloc(nullptr, 2016).itemsPerBlock(), 2u);
    EXPECT_EQ(FixedAlloc(nullptr, 0).itemsPerBlock(), 0u);
}

TEST_F(ManualAllocatorTest, UnlockedPoolServesAndReturnsPages)
{
    FixedAlloc pool(&heap(), 24);
    std::vector<void*> items;
    for (uint32_t i = 0; i < pool.itemsPerBlock() + 1; ++i)
        items.push_back(pool.alloc(24));
    EXPECT_EQ(pool.numBlocks(), 2u);
    EXPECT_EQ(pool.itemsInUse(), items.size());
    for (void* item : items)
        FixedAlloc::freeItem(item);
    EXPECT_EQ(pool.numBlocks(), 0u);
}

} // namespace
} // namespace gc::testing
