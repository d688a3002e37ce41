#include "display/SortedIntMap.h"

#include <gtest/gtest.h>

using display::SortedIntMap;

TEST(SortedIntMap, PutReplacesAndInsertsInOrder)
{
    SortedIntMap map(0);
    EXPECT_EQ(map.find(5), -1);
    EXPECT_EQ(map.put(10, 1), 0u);
    EXPECT_EQ(map.put(30, 3), 0u);
    EXPECT_EQ(map.put(20, 2), 0u);
    EXPECT_EQ(map.put(20, 9), 2u);
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(map.keyAt(1), 20);
    EXPECT_EQ(map.valueAt(1), 9u);
    EXPECT_EQ(map.find(25), ~2);
    EXPECT_TRUE(map.contains(30));
    EXPECT_EQ(map.keyAt(3), -1);
    EXPECT_EQ(map.valueAt(-1), 0u);
}

TEST(SortedIntMap, FloorAndCeiling)
{
    SortedIntMap map;
    for (int key : {10, 20, 30})
        map.put(key, uintptr_t(key));
    EXPECT_EQ(map.floorIndex(5), -1);
    EXPECT_EQ(map.floorIndex(25), 1);
    EXPECT_EQ(map.floorIndex(30), 2);
    EXPECT_EQ(map.ceilingIndex(25), 2);
    EXPECT_EQ(map.ceilingIndex(31), 3);
    EXPECT_EQ(map.valueAt(map.ceilingIndex(31)), 0u);
}

TEST(SortedIntMap, GrowsFromEmptyAndKeepsEntries)
{
    SortedIntMap map(0);
    for (int key = 1000; key > 0; --key)
        map.put(key, uintptr_t(key) * 2);
    EXPECT_EQ(map.size(), 1000);
    EXPECT_GE(map.capacity(), 1000);
    for (int index = 0; index < 1000; ++index)
        ASSERT_EQ(map.valueAt(index), uintptr_t(index + 1) * 2);
    map.clear();
    EXPECT_EQ(map.size(), 0);
}
