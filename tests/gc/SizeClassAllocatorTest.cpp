#include "CollectorFixture.h"

#include "gc/GCRoot.h"
#include "gc/LargeObjectHeader.h"
#include "gc/PageMap.h"
#include "gc/SizeClassAllocator.h"
#include "gc/SizeClassBlock.h"

#include <cstring>
#include <set>
#include <vector>

namespace gc::testing {
namespace {

using SizeClassAllocatorTest = CollectorFixture;

TEST_F(SizeClassAllocatorTest, LargestSmallSizeAndFirstLargeSize)
{
    void* small = collector->alloc(1968, GC::kContainsPointers);
    void* large = collector->alloc(1969, GC::kContainsPointers);
    GCBlockHeader* smallHeader = blockHeaderOf(small);
    GCBlockHeader* largeHeader = blockHeaderOf(large);
    EXPECT_FALSE(isLargeObjectPage(smallHeader));
    EXPECT_EQ(smallHeader->size, 1968u);
    ASSERT_TRUE(isLargeObjectPage(largeHeader));
    // 1969 + 48 fits one page.
    EXPECT_EQ(largeHeader->size, 4096u - 48u);
    EXPECT_EQ(collector->pageMap().lookup(reinterpret_cast<uintptr_t>(large)), PageMap::kLargeFirst);
    EXPECT_EQ(static_cast<char*>(large) - reinterpret_cast<char*>(largeHeader), 48);
}

TEST_F(SizeClassAllocatorTest, RequestsUseTheSmallestFittingClass)
{
    struct Case { size_t request; uint32_t itemSize; };
    const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {129, 144}, {600, 656}, {1313, 1968}};
    for (const Case& c : cases) {
        void* object = collector->alloc(c.request, 0);
        EXPECT_EQ(blockHeaderOf(object)->size, c.itemSize) << c.request;
    }
}

TEST_F(SizeClassAllocatorTest, BlockGeometryOfTheSpecifiedClasses)
{
    SizeClassAllocator* eight = collector->allocatorFor(0, 0);
    EXPECT_EQ(eight->itemsPerBlock(), 501u);
    EXPECT_EQ(eight->bitsLength(), 512);
    EXPECT_FALSE(eight->bitsInline());

    SizeClassAllocator* pointers96 = collector->allocatorFor(0, 11);
    SizeClassAllocator* opaque96 = collector->allocatorFor(3, 11);
    ASSERT_EQ(pointers96->itemSize(), 96u);
    EXPECT_EQ(pointers96->bitsLength(), 64);
    EXPECT_TRUE(pointers96->bitsInline());
    EXPECT_FALSE(opaque96->bitsInline());

    struct Shift { uint32_t size; int shift; };
    const Shift shifts[] = {{8, 3}, {16, 4}, {24, 4}, {32, 5}, {56, 5}, {64, 6}, {120, 6},
                            {128, 7}, {240, 7}, {256, 8}, {488, 8}, {560, 9}, {984, 9}, {1312, 10}, {1968, 10}};
    for (const Shift& s : shifts) {
        int index = 0;
        while (GC::kSizeClasses[index] != s.size)
            ++index;
        EXPECT_EQ(collector->allocatorFor(0, index)->bitsShift(), s.shift) << s.size;
    }
}

TEST_F(SizeClassAllocatorTest, ItemIndexIsExactForEveryByteOfEveryClass)
{
    for (int c = 0; c < GC::kSizeClassCount; ++c) {
        SizeClassAllocator* allocator = collector->allocatorFor(0, c);
        uint32_t size = allocator->itemSize();
        for (uint32_t x = 0; x < allocator->itemsPerBlock() * size; ++x)
            ASSERT_EQ(allocator->itemIndex(x), x / size) << "size " << size << " byte " << x;
    }
}

TEST_F(SizeClassAllocatorTest, FreedItemsAreReusedCleared)
{
    auto* first = static_cast<uint64_t*>(collector->alloc(40, GC::kContainsPointers));
    first[0] = 1;
    first[4] = 0xdeadbeef;
    collector->free(first);
    auto* second = static_cast<uint64_t*>(collector->alloc(40, GC::kContainsPointers));
    EXPECT_EQ(second, first);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(second[i], 0u);
}

// Counted items on the quick list carry a fetch hint in their third word; items taken and freed
// again in between leave it stale, and items moved over from a block's own list carry whatever
// their memory held. A flush still returns every item to its block exactly once.
TEST_F(SizeClassAllocatorTest, AFlushReturnsEveryCountedItemWhateverItsFetchHint)
{
    if (kStress)
        GTEST_SKIP() << "needs the quick list kept between allocations, which each collection flushes";
    constexpr int kFlags = GC::kContainsPointers | GC::kReferenceCounted;
    constexpr int kItems = 300;
    std::vector<uint64_t*> items;
    for (int i = 0; i < kItems; ++i) {
        items.push_back(static_cast<uint64_t*>(collector->alloc(48, kFlags)));
        for (int word = 0; word < 6; ++word)
            items.back()[word] = 0xdeadbeefdeadbeefull;
    }
    auto* allocator = static_cast<SizeClassAllocator*>(blockHeaderOf(items[0])->allocator);
    ASSERT_TRUE(allocator->referenceCounted());
    for (int i = 0; i < kItems; ++i) {
        collector->free(items[i * 7 % kItems]);
        if (i % 5 == 4)
            collector->free(collector->alloc(48, kFlags));
    }
    EXPECT_EQ(allocator->allocatedBytes(), 0u);
    allocator->flushQuickList();
    EXPECT_EQ(allocator->blockCount(), 0u);

    std::set<void*> again;
    for (int i = 0; i < kItems; ++i)
        again.insert(collector->alloc(48, kFlags));
    EXPECT_EQ(again.size(), size_t(kItems));
    EXPECT_EQ(allocator->allocatedBytes(), uint64_t(kItems) * 48);
    for (void* item : again)
        collector->free(item);
    allocator->flushQuickList();
    EXPECT_EQ(allocator->blockCount(), 0u);
}

TEST_F(SizeClassAllocatorTest, FreeOfAQueuedItemWhileMarkingIsDeferredToTheSweep)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    struct Holder { void* object; } holder{};
    GCRoot root(collector, &holder, sizeof holder);
    auto* object = static_cast<uint64_t*>(collector->alloc(64, GC::kContainsPointers));
    object[1] = 42;
    holder.object = object;
    collector->collectionWork();
    ASSERT_TRUE(collector->marking());
    // Queue it as a barrier would, then free it.
    *markByteOf(object) = static_cast<uint8_t>((*markByteOf(object) & ~3) | kQueued);
    collector->pushMarkItem(object);
    collector->free(object);
    EXPECT_EQ(*markByteOf(object) & 3, kQueued);
    EXPECT_EQ(object[1], 0u);
    holder.object = nullptr;
    collector->collect(false);
    EXPECT_NE(*markByteOf(object) & 3, kFreeItem);
    collector->collect(false);
    // Its block held nothing else, so the block itself went back to the page heap.
    EXPECT_EQ(collector->findObjectStart(object), nullptr);
}

TEST_F(SizeClassAllocatorTest, AnUnqueuedItemFreedWhileMarkingIsReusedCleared)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    struct Holder { void* object; } holder{};
    GCRoot root(collector, &holder, sizeof holder);
    holder.object = collector->alloc(64, GC::kContainsPointers);
    collector->collectionWork();
    ASSERT_TRUE(collector->marking());
    auto* object = static_cast<uint64_t*>(collector->alloc(64, GC::kContainsPointers));
    ASSERT_EQ(*markByteOf(object) & 3, 0);
    object[1] = 42;
    collector->free(object);
    EXPECT_EQ(*markByteOf(object) & 3, kFreeItem);
    auto* again = static_cast<uint64_t*>(collector->alloc(64, GC::kContainsPointers));
    ASSERT_EQ(again, object);
    EXPECT_EQ(again[1], 0u);
    // Reused within the same marking, it is an ordinary new object to the rest of the collection.
    again[1] = 7;
    holder.object = again;
    collector->collect(false);
    EXPECT_NE(*markByteOf(again) & 3, kFreeItem);
    EXPECT_EQ(again[1], 7u);
}

TEST_F(SizeClassAllocatorTest, ABlockWhoseItemsAllSurviveIsNotLeftForTheLazySweep)
{
    SizeClassAllocator* allocator = collector->allocatorFor(0, 39);
    ASSERT_EQ(allocator->itemSize(), 1968u);
    struct Holder { void* object; } holder{};
    GCRoot root(collector, &holder, sizeof holder);
    holder.object = collector->alloc(1968, GC::kContainsPointers);
    SizeClassBlock* block = reinterpret_cast<SizeClassBlock*>(blockHeaderOf(holder.object));
    collector->collect(false);
    EXPECT_EQ(*markByteOf(holder.object) & 3, 0);
    EXPECT_FALSE(block->flags & SizeClassBlock::kInNeedSweep);
    EXPECT_FALSE(allocator->hasNeedSweepBlocks());
    // The block's other item is still free.
    char* other = block->firstItem == holder.object ? block->firstItem + 1968 : block->firstItem;
    EXPECT_EQ(*markByteOf(other) & 3, kFreeItem);
}

} // namespace
} // namespace gc::testing
