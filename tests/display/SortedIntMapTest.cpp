#include "display/SortedIntMap.h"
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"

#include <cstdio>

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

namespace {

// Records the heap's requests to release memory.
class ReleaseRequests : public gc::OOMListener {
public:
    void heapStatusChanged(gc::HeapStatus oldStatus, gc::HeapStatus newStatus) override
    {
        if (oldStatus == gc::HeapStatus::freeMemoryRequest && newStatus == gc::HeapStatus::freeMemoryRequest)
            ++count;
    }
    int count = 0;
};

void logToStandardError()
{
    gc::platformSetLogFunction([](const char* text) { std::fputs(text, stderr); });
}

} // namespace

TEST(SortedIntMap, FailedAllocationTakesTheHeapsReleaseAndRetryPath)
{
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    ReleaseRequests requests;
    gc::GCHeap::instance()->addMemoryStatusListener(&requests);
    {
        // The key array's first attempt fails; the heap asks its listeners, then tries again.
        gc::platformFailNextAllocs(1);
        SortedIntMap map(16);
        EXPECT_EQ(requests.count, 1);
        for (int key = 0; key < 16; ++key)
            map.put(key, uintptr_t(key));
        // Growing fails once as well.
        gc::platformFailNextAllocs(1);
        map.put(16, 16);
        EXPECT_EQ(requests.count, 2);
        EXPECT_EQ(map.capacity(), 32);
        EXPECT_EQ(map.valueAt(16), 16u);
        EXPECT_EQ(map.keyAt(3), 3);
    }
    gc::platformFailNextAllocs(0);
    gc::GCHeap::instance()->removeMemoryStatusListener(&requests);
}

TEST(SortedIntMapDeathTest, AllocationThatStaysFailedIsTheHeapsOutOfMemoryAbort)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            if (gc::GCHeap::instance())
                gc::GCHeap::destroy();
            gc::HeapSettings settings;
            settings.abortExitCode = 3;
            gc::GCHeap::create(settings);
            gc::platformFailNextAllocs(2);
            SortedIntMap map(16);
        },
        ::testing::ExitedWithCode(3), "error: out of memory");
}
