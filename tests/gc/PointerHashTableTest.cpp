#include "gc/PointerHashTable.h"

#include <gtest/gtest.h>

#include <set>

namespace gc {
namespace {

void* valueFor(uintptr_t key)
{
    return reinterpret_cast<void*>(key * 3);
}

TEST(PointerHashTable, PutGetReplaceRemove)
{
    PointerHashTable table;
    EXPECT_EQ(table.get(0x1000), nullptr);
    table.put(0x1000, valueFor(1));
    table.put(0x2000, valueFor(2));
    EXPECT_EQ(table.get(0x1000), valueFor(1));
    table.put(0x1000, valueFor(3));
    EXPECT_EQ(table.get(0x1000), valueFor(3));
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.remove(0x1000), valueFor(3));
    EXPECT_EQ(table.remove(0x1000), nullptr);
    EXPECT_FALSE(table.contains(0x1000));
    EXPECT_TRUE(table.contains(0x2000));
}

TEST(PointerHashTable, AlignedPointersSpreadOverAllSlots)
{
    // The hash drops the three low bits, so consecutive 8-aligned keys take consecutive slots.
    PointerHashTable table;
    for (uintptr_t index = 1; index <= 11; ++index)
        table.put(index * 8, valueFor(index));
    for (uintptr_t index = 1; index <= 11; ++index)
        EXPECT_EQ(table.findSlot(index * 8), index);

    // Keys that differ only in the low three bits share a probe path but stay distinct.
    for (uintptr_t key = 0x1008; key < 0x1010; ++key)
        table.put(key, valueFor(key));
    for (uintptr_t key = 0x1008; key < 0x1010; ++key)
        EXPECT_EQ(table.get(key), valueFor(key));
}

TEST(PointerHashTable, RemovedKeyComesBackIntoItsDeletedSlot)
{
    PointerHashTable table;
    table.put(0x4000, valueFor(4));
    table.put(0x5000, valueFor(5));
    uint32_t used = table.used();
    uint32_t slot = table.findSlot(0x4000);
    table.remove(0x4000, false);
    EXPECT_EQ(table.deleted(), 1u);
    table.put(0x4000, valueFor(6));
    EXPECT_EQ(table.used(), used);
    EXPECT_EQ(table.deleted(), 0u);
    EXPECT_EQ(table.findSlot(0x4000), slot);
}

TEST(PointerHashTable, GrowsOnThePutThatFindsTwelveInUse)
{
    PointerHashTable table;
    for (uintptr_t key = 1; key <= 12; ++key)
        table.put(key * 16, valueFor(key));
    EXPECT_EQ(table.capacity(), 16u);
    table.put(13 * 16, valueFor(13));
    EXPECT_EQ(table.capacity(), 32u);
    for (uintptr_t key = 1; key <= 13; ++key)
        EXPECT_EQ(table.get(key * 16), valueFor(key));
}

TEST(PointerHashTable, ShrinksButNeverBelowSixteen)
{
    PointerHashTable table;
    for (uintptr_t key = 1; key <= 200; ++key)
        table.put(key * 8, valueFor(key));
    uint32_t grown = table.capacity();
    EXPECT_GE(grown, 256u);
    for (uintptr_t key = 1; key <= 200; ++key)
        table.remove(key * 8);
    EXPECT_EQ(table.capacity(), 16u);
    EXPECT_EQ(table.count(), 0u);
    table.rehash(true);
    EXPECT_EQ(table.capacity(), 16u);
}

TEST(PointerHashTable, IterationYieldsLiveEntriesOnly)
{
    PointerHashTable table;
    for (uintptr_t key = 1; key <= 10; ++key)
        table.put(key * 8, valueFor(key));
    table.remove(3 * 8, false);
    std::set<uintptr_t> seen;
    for (uint32_t index = 0; index < table.capacity(); ++index) {
        if (PointerHashTable::isLive(table.slot(index)))
            seen.insert(table.slot(index).key);
    }
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.count(3 * 8), 0u);
}

} // namespace
} // namespace gc
