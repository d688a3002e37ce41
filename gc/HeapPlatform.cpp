#include "gc/HeapPlatform.h"

#include "gc/SpinLock.h"

#include "platform/host/darwin/PrivateMemory.h"
#include "platform/host/darwin/Random.h"
#include "platform/host/darwin/Sysctl.h"
#include "platform/host/darwin/Threads.h"
#include "platform/host/darwin/VirtualMemory.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>

namespace gc {

namespace {

constexpr int kApplicationMemoryTag = 240;

// The placement generator: a small fast generator on four words behind a spin lock taken
// with an atomic exchange.
struct PlacementGenerator
{
    uint32_t a, b, c, d;
    bool seeded;
};
PlacementGenerator generator;
std::atomic<int> generatorLock{0};

uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

void step(PlacementGenerator& state)
{
    uint32_t e = state.a - rotateLeft(state.b, 27);
    state.a = state.b ^ rotateLeft(state.c, 17);
    state.b = state.c + state.d;
    state.c = state.d + e;
    state.d = e + state.a;
}

// Seeded from the kernel's random source: a seed from the process id and a stack address
// would be easy to guess, and so would every placement.
uint32_t randomSeed()
{
    return platform::darwin::arc4random();
}

std::atomic<PlatformLogFunction> logFunction{nullptr};
std::atomic<int> failingAllocs{0};

SpinLock entryLock;
std::atomic<bool> entryLockInitialised{false};

} // namespace

void* platformRandomizedHint()
{
    while (generatorLock.exchange(1, std::memory_order_acquire) != 0) {
    }
    if (!generator.seeded) {
        uint32_t seed = randomSeed();
        generator = PlacementGenerator{0xf1ea5eed, seed, seed, seed, true};
        for (int round = 0; round < 20; ++round)
            step(generator);
    }
    step(generator);
    uint64_t hint = (uint64_t(generator.d) & 0xfffff000u) | 0x1000000000ull;
    generatorLock.store(0, std::memory_order_release);
    return reinterpret_cast<void*>(hint);
}

int platformMemoryTag()
{
    static const int tag = [] {
        std::string release;
        if (!platform::darwin::sysctlString("kern.osrelease", release))
            return -1;
        return std::atoi(release.c_str()) >= 9 ? kApplicationMemoryTag : -1;
    }();
    return tag;
}

void* platformReserveMemory(void* hint, size_t bytes)
{
    if (hint)
        return platform::darwin::reserveRange(hint, bytes, platformMemoryTag());
    // The randomised hint is only a preference: any placement will do.
    if (void* placed = platform::darwin::reserveRange(platformRandomizedHint(), bytes, platformMemoryTag()))
        return placed;
    return platform::darwin::reserveRange(nullptr, bytes, platformMemoryTag());
}

bool platformCommitMemory(void* address, size_t bytes)
{
    return platform::darwin::commitRange(address, bytes, platformMemoryTag());
}

bool platformDecommitMemory(void* address, size_t bytes)
{
    return platform::darwin::decommitRange(address, bytes, platformMemoryTag());
}

bool platformReleaseMemory(void* address, size_t bytes)
{
    return platform::darwin::releaseRange(address, bytes);
}

void* platformAlignedAlloc(size_t bytes)
{
    void* memory = nullptr;
    if (posix_memalign(&memory, 4096, bytes) != 0)
        return nullptr;
    return memory;
}

void platformAlignedFree(void* memory)
{
    std::free(memory);
}

namespace {

// Under AddressSanitizer every block stays with malloc, so overruns of large buffers are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kDefaultLargeBlockBytes = SIZE_MAX;
#else
constexpr size_t kDefaultLargeBlockBytes = size_t(2) << 20;
#endif
std::atomic<size_t> largeBlockThreshold{kDefaultLargeBlockBytes};
constexpr size_t kLargeBlockPageBytes = 4096;

// The directly mapped blocks and their requested sizes; free looks here only while any exist.
SpinLock largeBlocksLock;
std::map<void*, size_t>* largeBlocks;
std::atomic<size_t> largeBlockCount{0};

bool failThisAlloc()
{
    return failingAllocs.load(std::memory_order_relaxed) > 0 && failingAllocs.fetch_sub(1) > 0;
}

void* mapLargeBlock(size_t bytes)
{
    void* block = platform::darwin::mapLargeBlock(bytes);
    if (!block)
        return nullptr;
    largeBlocksLock.lock();
    if (!largeBlocks)
        largeBlocks = new std::map<void*, size_t>;
    (*largeBlocks)[block] = bytes;
    largeBlockCount.fetch_add(1, std::memory_order_relaxed);
    largeBlocksLock.unlock();
    return block;
}

// The requested size of a directly mapped block, or 0 for any other block; with forget set the
// block is no longer counted as mapped.
size_t largeBlockSize(void* memory, bool forget)
{
    // Mapped blocks are 2 MB aligned: almost every other block is ruled out without the lock.
    if (largeBlockCount.load(std::memory_order_relaxed) == 0 ||
        (reinterpret_cast<std::uintptr_t>(memory) & (platform::darwin::kLargeBlockAlignment - 1)) != 0)
        return 0;
    largeBlocksLock.lock();
    auto found = largeBlocks->find(memory);
    if (found == largeBlocks->end()) {
        largeBlocksLock.unlock();
        return 0;
    }
    const size_t bytes = found->second;
    if (forget) {
        largeBlocks->erase(found);
        largeBlockCount.fetch_sub(1, std::memory_order_relaxed);
    }
    largeBlocksLock.unlock();
    return bytes;
}

void setLargeBlockSize(void* memory, size_t bytes)
{
    largeBlocksLock.lock();
    (*largeBlocks)[memory] = bytes;
    largeBlocksLock.unlock();
}

bool unmapIfLargeBlock(void* memory)
{
    const size_t bytes = largeBlockSize(memory, true);
    if (bytes == 0)
        return false;
    platform::darwin::releaseRange(memory, platform::darwin::largeBlockBytes(bytes));
    return true;
}

// A mapped block into a new one: its whole pages move, the part of a page beyond them is copied.
void* moveLargeBlock(void* memory, size_t oldBytes, size_t bytes)
{
    void* block = bytes >= largeBlockThreshold.load(std::memory_order_relaxed) ? mapLargeBlock(bytes) : nullptr;
    const bool mapped = block != nullptr;
    if (!block)
        block = std::malloc(bytes);
    if (!block)
        return nullptr;
    const size_t kept = oldBytes < bytes ? oldBytes : bytes;
    const size_t oldLength = platform::darwin::largeBlockBytes(oldBytes);
    size_t moved = mapped ? kept & ~(kLargeBlockPageBytes - 1) : 0;
    if (moved > 0 && !platform::darwin::moveRange(memory, moved, block))
        moved = 0;
    std::memcpy(static_cast<char*>(block) + moved, static_cast<char*>(memory) + moved, kept - moved);
    largeBlockSize(memory, true);
    if (oldLength > moved)
        platform::darwin::releaseRange(static_cast<char*>(memory) + moved, oldLength - moved);
    return block;
}

// A fresh mapping is already zero, so a zeroed large block costs nothing more than a plain one.
void* allocate(size_t bytes, bool zeroed)
{
    if (failThisAlloc())
        return nullptr;
    if (bytes >= largeBlockThreshold.load(std::memory_order_relaxed)) {
        if (void* block = mapLargeBlock(bytes))
            return block;
    }
    return zeroed ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
}

} // namespace

void* platformAlloc(size_t bytes)
{
    return allocate(bytes, false);
}

void* platformAllocZeroed(size_t bytes)
{
    return allocate(bytes, true);
}

void platformFailNextAllocs(int count)
{
    failingAllocs.store(count > 0 ? count : 0);
}

void platformSetLargeBlockBytes(size_t bytes)
{
    largeBlockThreshold.store(bytes ? bytes : kDefaultLargeBlockBytes);
}

void* platformRealloc(void* memory, size_t bytes)
{
    if (!memory)
        return platformAlloc(bytes);
    if (failThisAlloc())
        return nullptr;
    if (bytes == 0)
        bytes = 1;
    if (const size_t oldBytes = largeBlockSize(memory, false)) {
        if (platform::darwin::largeBlockBytes(bytes) == platform::darwin::largeBlockBytes(oldBytes)) {
            setLargeBlockSize(memory, bytes);
            return memory;
        }
        return moveLargeBlock(memory, oldBytes, bytes);
    }
    if (bytes >= largeBlockThreshold.load(std::memory_order_relaxed)) {
        if (void* block = mapLargeBlock(bytes)) {
            const size_t oldBytes = malloc_usable_size(memory);
            std::memcpy(block, memory, oldBytes < bytes ? oldBytes : bytes);
            std::free(memory);
            return block;
        }
    }
    return std::realloc(memory, bytes);
}

void platformFree(void* memory)
{
    if (memory && unmapIfLargeBlock(memory))
        return;
    std::free(memory);
}

uint64_t platformPrivatePages()
{
    return platform::darwin::privateResidentBytes() / 4096;
}

bool platformCreateThreadKey(PlatformThreadKey* key)
{
    return pthread_key_create(key, nullptr) == 0;
}

void platformDeleteThreadKey(PlatformThreadKey key)
{
    pthread_key_delete(key);
}

void* platformGetThreadValue(PlatformThreadKey key)
{
    return pthread_getspecific(key);
}

bool platformSetThreadValue(PlatformThreadKey key, void* value)
{
    return pthread_setspecific(key, value) == 0;
}

bool platformInitThreadAttributes(PlatformThreadAttributes* attributes)
{
    return pthread_attr_init(attributes) == 0;
}

bool platformSetThreadStackSize(PlatformThreadAttributes* attributes, size_t bytes)
{
    return pthread_attr_setstacksize(attributes, bytes) == 0;
}

bool platformCreateThread(PlatformThread* thread, const PlatformThreadAttributes* attributes, void* (*start)(void*),
                          void* argument)
{
    return pthread_create(thread, attributes, start, argument) == 0;
}

bool platformDetachThread(PlatformThread thread)
{
    return pthread_detach(thread) == 0;
}

bool platformConditionInit(PlatformCondition* condition)
{
    return platform::darwin::pthreadCondInit(condition) == 0;
}

void platformConditionDestroy(PlatformCondition* condition)
{
    pthread_cond_destroy(condition);
}

void platformConditionWait(PlatformCondition* condition, PlatformMutex* mutex)
{
    pthread_cond_wait(condition, mutex);
}

bool platformConditionTimedWait(PlatformCondition* condition, PlatformMutex* mutex, int32_t milliseconds)
{
    timespec relative{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    return platform::darwin::pthreadCondTimedwaitRelative(condition, mutex, &relative) == ETIMEDOUT;
}

void platformConditionSignal(PlatformCondition* condition)
{
    pthread_cond_signal(condition);
}

void platformConditionBroadcast(PlatformCondition* condition)
{
    pthread_cond_broadcast(condition);
}

void* platformStackBase()
{
    return platform::darwin::pthreadGetStackAddr(pthread_self());
}

void platformLogPrint(const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (PlatformLogFunction function = logFunction.load(std::memory_order_acquire))
        function(buffer);
    else
        std::printf("%s", buffer);
}

void platformSetLogFunction(PlatformLogFunction function)
{
    logFunction.store(function, std::memory_order_release);
}

bool platformUseVirtualMemory()
{
    return true;
}

bool platformCanCommitAlreadyCommitted()
{
    return true;
}

bool platformNewPagesDirty()
{
    return false;
}

void platformInitEntryLock()
{
    bool expected = false;
    if (entryLockInitialised.compare_exchange_strong(expected, true))
        entryLock.reset();
}

void platformResetEntryLock()
{
    entryLock.reset();
    entryLockInitialised.store(false);
}

SpinLock& platformEntryLock()
{
    return entryLock;
}

} // namespace gc
