#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace gc {

class SpinLock;

// The operating-system services of the heap and the collector. Nothing else in the heap calls
// the system directly.

// Virtual memory. Reservations are inaccessible; commit makes pages readable and writable.
// Without a hint, reserve uses the randomised hint and accepts any placement; with a hint, a
// range placed elsewhere is released again and the answer is null.
void* platformReserveMemory(void* hint, size_t bytes);
bool platformCommitMemory(void* address, size_t bytes);
// The range stays reserved and reads as zero after the next commit.
bool platformDecommitMemory(void* address, size_t bytes);
bool platformReleaseMemory(void* address, size_t bytes);
// A page-aligned address at or above 64 GB and below 68 GB from the placement generator.
void* platformRandomizedHint();
// The tag mappings carry: 240 from kernel release 9 on, else -1 (none).
int platformMemoryTag();

// The platform's allocators: page-aligned (used only without virtual memory) and ordinary.
void* platformAlignedAlloc(size_t bytes);
void platformAlignedFree(void* memory);
// Blocks of 2 MB and more are mapped directly in huge pages (see platform::darwin::mapLargeBlock);
// platformAllocZeroed hands out zero-filled memory without writing it where the pages are fresh.
void* platformAlloc(size_t bytes);
void* platformAllocZeroed(size_t bytes);
void platformFree(void* memory);
// realloc over both kinds of block: a large block that must grow moves its pages into a new mapping
// instead of copying them. Null leaves the block as it was.
void* platformRealloc(void* memory, size_t bytes);
// Test hook: blocks of bytes and more are mapped directly (0 restores the default, which under
// AddressSanitizer is never).
void platformSetLargeBlockBytes(size_t bytes);
// Test hook: the next count calls of platformAlloc answer null (0 cancels what is left).
void platformFailNextAllocs(int count);

// Private resident memory of the process, in 4096-byte pages.
uint64_t platformPrivatePages();

// Thread-specific keys.
using PlatformThreadKey = pthread_key_t;
bool platformCreateThreadKey(PlatformThreadKey* key);
void platformDeleteThreadKey(PlatformThreadKey key);
void* platformGetThreadValue(PlatformThreadKey key);
bool platformSetThreadValue(PlatformThreadKey key, void* value);

// Threads.
using PlatformThread = pthread_t;
using PlatformThreadAttributes = pthread_attr_t;
bool platformInitThreadAttributes(PlatformThreadAttributes* attributes);
bool platformSetThreadStackSize(PlatformThreadAttributes* attributes, size_t bytes);
bool platformCreateThread(PlatformThread* thread, const PlatformThreadAttributes* attributes,
                          void* (*start)(void*), void* argument);
bool platformDetachThread(PlatformThread thread);

// Conditions, paired with a pthread mutex. Timed waits count on the monotonic clock.
using PlatformCondition = pthread_cond_t;
using PlatformMutex = pthread_mutex_t;
bool platformConditionInit(PlatformCondition* condition);
void platformConditionDestroy(PlatformCondition* condition);
void platformConditionWait(PlatformCondition* condition, PlatformMutex* mutex);
// Waits at most the given milliseconds; true when it timed out.
bool platformConditionTimedWait(PlatformCondition* condition, PlatformMutex* mutex, int32_t milliseconds);
void platformConditionSignal(PlatformCondition* condition);
void platformConditionBroadcast(PlatformCondition* condition);

// The highest address of the calling thread's stack: the upper end of a stack scan.
void* platformStackBase();

// Formats into 1024 bytes (longer output is cut) and writes through the installed log
// function, else to standard output.
void platformLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
using PlatformLogFunction = void (*)(const char* text);
void platformSetLogFunction(PlatformLogFunction function);

// Capability answers that fill the heap settings.
bool platformUseVirtualMemory();
bool platformCanCommitAlreadyCommitted();
bool platformNewPagesDirty();

// The process-wide spin lock of the entry protocol, distinct from the heap lock.
void platformInitEntryLock();
void platformResetEntryLock();
SpinLock& platformEntryLock();

} // namespace gc
