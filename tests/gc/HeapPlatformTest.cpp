#include "gc/HeapPlatform.h"
#include "gc/RegisterSpill.h"
#include "gc/TickClock.h"

#include "platform/host/core/ManualClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace gc {
namespace {

constexpr size_t kPage = 4096;

TEST(HeapPlatform, HintedReservationOnTakenRangeFails)
{
    char* taken = static_cast<char*>(platformReserveMemory(nullptr, 64 * kPage));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(platformReserveMemory(taken + 16 * kPage, 8 * kPage), nullptr);
    EXPECT_TRUE(platformReleaseMemory(taken, 64 * kPage));
    // Now free, the same hint is honoured exactly.
    void* placed = platformReserveMemory(taken + 16 * kPage, 8 * kPage);
    EXPECT_EQ(placed, taken + 16 * kPage);
    if (placed)
        platformReleaseMemory(placed, 8 * kPage);
}

TEST(HeapPlatform, DecommittedRangeReadsZeroAfterRecommit)
{
    char* range = static_cast<char*>(platformReserveMemory(nullptr, 4 * kPage));
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(platformCommitMemory(range, 4 * kPage));
    std::memset(range, 0x77, 4 * kPage);
    ASSERT_TRUE(platformDecommitMemory(range + kPage, 2 * kPage));
    ASSERT_TRUE(platformCommitMemory(range + kPage, 2 * kPage));
    for (size_t i = kPage; i < 3 * kPage; ++i)
        ASSERT_EQ(range[i], 0) << i;
    EXPECT_EQ(range[0], 0x77);
    EXPECT_EQ(range[3 * kPage], 0x77);
    platformReleaseMemory(range, 4 * kPage);
}

TEST(HeapPlatform, RandomizedHintsArePageAlignedBetween64And68Gigabytes)
{
    for (int i = 0; i < 1000; ++i) {
        uintptr_t hint = reinterpret_cast<uintptr_t>(platformRandomizedHint());
        ASSERT_EQ(hint & 0xfff, 0u);
        ASSERT_GE(hint, uintptr_t(64) << 30);
        ASSERT_LT(hint, uintptr_t(68) << 30);
    }
}

TEST(HeapPlatform, MemoryTagFromTheKernelRelease)
{
    EXPECT_EQ(platformMemoryTag(), 240);
}

TEST(HeapPlatform, CapabilitiesOfThisPlatform)
{
    EXPECT_TRUE(platformUseVirtualMemory());
    EXPECT_TRUE(platformCanCommitAlreadyCommitted());
    EXPECT_FALSE(platformNewPagesDirty());
}

TEST(TickClock, TicksAreNanosecondsOfTheHostClock)
{
    EXPECT_EQ(platformTicksPerSecond(), 1000000000u);
    EXPECT_EQ(platformTicksPerSecond(), platformTicksPerSecond());
    EXPECT_EQ(platformPageSize(), 4096u);

    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    uint64_t before = platformGetTicks();
    clock.advance(5000000);
    uint64_t after = platformGetTicks();
    platform::host::Clock::setCurrent(nullptr);
    EXPECT_EQ(after - before, 5000000u);
}

struct SpillObservation
{
    void* stackAddress;
    void* spill;
    void* argument;
};

void* observeSpill(void* stackAddress, void* argument, RegisterSpill& spill)
{
    SpillObservation* observation = static_cast<SpillObservation*>(argument);
    observation->stackAddress = stackAddress;
    observation->spill = &spill;
    observation->argument = argument;
    return &spill;
}

TEST(RegisterSpill, SpillLiesBetweenTheScanStartAndTheStackBase)
{
    SpillObservation observation{};
    void* result = callWithSpilledRegisters(observeSpill, &observation);
    EXPECT_EQ(result, observation.spill);
    EXPECT_EQ(observation.argument, &observation);
    char* base = static_cast<char*>(platformStackBase());
    char* start = static_cast<char*>(observation.stackAddress);
    char* spill = static_cast<char*>(observation.spill);
    EXPECT_LT(start, spill);
    EXPECT_LT(spill + sizeof(RegisterSpill), base);
}

void* readScratch(void* stackAddress, void*, RegisterSpill&)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(stackAddress);
    for (int i = 0; i < 16; ++i) {
        if (bytes[i] != 0)
            return nullptr;
    }
    return stackAddress;
}

TEST(RegisterSpill, ScratchAreaIsZeroFilled)
{
    EXPECT_NE(callWithSpilledRegisters(readScratch, nullptr), nullptr);
}

#if defined(__x86_64__)
constexpr uintptr_t kMagic = 0x5eedf00dcafe1234u;

// Scans like the collector: every word from the scan start to the stack base.
__attribute__((no_sanitize_address)) void* findMagic(void* stackAddress, void*, RegisterSpill&)
{
    const uintptr_t* word = static_cast<const uintptr_t*>(stackAddress);
    const uintptr_t* end = static_cast<const uintptr_t*>(platformStackBase());
    for (; word < end; ++word) {
        if (*word == kMagic)
            return const_cast<uintptr_t*>(word);
    }
    return nullptr;
}

TEST(RegisterSpill, CalleeSavedRegisterValuesReachTheScannedRange)
{
    // A value live across the call in a callee-saved register is only in that register, or in
    // the callee's save area once it is entered.
    register uintptr_t held asm("r12") = kMagic;
    asm volatile("" : "+r"(held));
    void* found = callWithSpilledRegisters(findMagic, nullptr);
    asm volatile("" : : "r"(held));
    EXPECT_NE(found, nullptr);
}
#endif

TEST(HeapPlatform, StackBaseIsAboveTheCallersFrameOnEveryThread)
{
    auto check = [] {
        int local = 0;
        char* base = static_cast<char*>(platformStackBase());
        char* here = reinterpret_cast<char*>(&local);
        EXPECT_GT(base, here);
        EXPECT_LT(size_t(base - here), size_t(64) << 20);
    };
    check();
    std::thread other(check);
    other.join();
}

std::string logged;

TEST(HeapPlatform, LogPrintCutsAt1024Bytes)
{
    platformSetLogFunction([](const char* text) { logged = text; });
    std::string longText(2000, 'x');
    platformLogPrint("%s", longText.c_str());
    EXPECT_EQ(logged.size(), 1023u);
    platformLogPrint("value %d\n", 42);
    EXPECT_EQ(logged, "value 42\n");
    platformSetLogFunction(nullptr);
}

TEST(HeapPlatform, ThreadKeysHoldPerThreadValues)
{
    PlatformThreadKey key;
    ASSERT_TRUE(platformCreateThreadKey(&key));
    int mine = 0;
    platformSetThreadValue(key, &mine);
    void* seenElsewhere = &mine;
    std::thread other([&] { seenElsewhere = platformGetThreadValue(key); });
    other.join();
    EXPECT_EQ(platformGetThreadValue(key), &mine);
    EXPECT_EQ(seenElsewhere, nullptr);
    platformDeleteThreadKey(key);
}

TEST(HeapPlatform, TimedWaitReportsTimeoutAndSignal)
{
    PlatformCondition condition;
    ASSERT_TRUE(platformConditionInit(&condition));
    PlatformMutex mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    EXPECT_TRUE(platformConditionTimedWait(&condition, &mutex, 5));
    bool ready = false;
    std::thread signaller([&] {
        pthread_mutex_lock(&mutex);
        ready = true;
        platformConditionSignal(&condition);
        pthread_mutex_unlock(&mutex);
    });
    bool timedOut = false;
    while (!ready && !timedOut)
        timedOut = platformConditionTimedWait(&condition, &mutex, 60000);
    pthread_mutex_unlock(&mutex);
    signaller.join();
    EXPECT_TRUE(ready);
    EXPECT_FALSE(timedOut);
    platformConditionDestroy(&condition);
}

void* runThread(void* argument)
{
    *static_cast<int*>(argument) = 7;
    return nullptr;
}

TEST(HeapPlatform, ThreadsStartWithTheirArgument)
{
    PlatformThreadAttributes attributes;
    ASSERT_TRUE(platformInitThreadAttributes(&attributes));
    ASSERT_TRUE(platformSetThreadStackSize(&attributes, 256 * 1024));
    int value = 0;
    PlatformThread thread;
    ASSERT_TRUE(platformCreateThread(&thread, &attributes, runThread, &value));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(value, 7);
}

// Large blocks come straight from fresh mappings: zero-filled, 2 MB aligned, released by the
// same free that takes malloc's blocks, and a failed allocation still answers null.
TEST(HeapPlatform, LargeBlocksAreFreshAlignedMappingsFreedLikeAnyBlock)
{
    constexpr size_t kLarge = size_t(2) << 20;
    platformSetLargeBlockBytes(kLarge);
    for (bool zeroed : {false, true}) {
        const size_t bytes = kLarge + 12345;
        auto* block = static_cast<unsigned char*>(zeroed ? platformAllocZeroed(bytes) : platformAlloc(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLarge, 0u);
        EXPECT_EQ(block[0] | block[bytes / 2] | block[bytes - 1], 0);
        std::memset(block, 0xA5, bytes);
        void* small = zeroed ? platformAllocZeroed(64) : platformAlloc(64);
        ASSERT_NE(small, nullptr);
        platformFree(small);
        platformFree(block);
    }
    platformFailNextAllocs(1);
    EXPECT_EQ(platformAllocZeroed(kLarge), nullptr);
    platformSetLargeBlockBytes(0);
}

// A resized block keeps its leading bytes whichever kind it was and becomes: malloc's, a mapping
// resized within its pages, a mapping whose pages move into a larger one, and back to malloc.
TEST(HeapPlatform, ReallocKeepsTheContentAcrossBothKindsOfBlock)
{
    constexpr size_t kLarge = size_t(2) << 20;
    platformSetLargeBlockBytes(kLarge);
    auto fill = [](unsigned char* block, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            block[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    };
    auto firstDifference = [](const unsigned char* block, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            if (block[i] != static_cast<unsigned char>(i * 7 + i / 4096))
                return i;
        }
        return bytes;
    };
    struct Step
    {
        size_t bytes;
        bool mapped;
    };
    const Step steps[] = {
        {1000, false},          {300000, false},        {kLarge + 100, true}, {kLarge + 4000, true},
        {3 * kLarge + 17, true}, {kLarge + 5000, true}, {5000, false},        {0, false},
    };
    auto* block = static_cast<unsigned char*>(platformAlloc(100));
    ASSERT_NE(block, nullptr);
    size_t filled = 100;
    fill(block, filled);
    for (const Step& step : steps) {
        auto* resized = static_cast<unsigned char*>(platformRealloc(block, step.bytes));
        ASSERT_NE(resized, nullptr) << step.bytes;
        block = resized;
        size_t kept = filled < step.bytes ? filled : step.bytes;
        EXPECT_EQ(firstDifference(block, kept), kept) << step.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLarge == 0, step.mapped) << step.bytes;
        filled = step.bytes;
        fill(block, filled);
    }
    platformFree(block);

    // A failed resize answers null and leaves the block, mapped or not, as it was.
    for (size_t bytes : {size_t(64), kLarge}) {
        block = static_cast<unsigned char*>(platformAlloc(bytes));
        ASSERT_NE(block, nullptr);
        fill(block, bytes);
        platformFailNextAllocs(1);
        EXPECT_EQ(platformRealloc(block, 4 * kLarge), nullptr);
        EXPECT_EQ(firstDifference(block, bytes), bytes);
        platformFree(block);
    }
    platformSetLargeBlockBytes(0);
}

} // namespace
} // namespace gc
