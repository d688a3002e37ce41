#pragma once

#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "gc/ListenerArray.h"
#include "gc/ManualAllocator.h"
#include "gc/PageRuns.h"
#include "gc/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace gc {

class AllocationProfiler;
class GC;
class HeapEntryFrame;

// The memory status of the page heap. freeMemoryRequest is no status: it is the signal
// (0, 0) that asks listeners to release memory.
enum class HeapStatus : int32_t {
    freeMemoryRequest = 0,
    normal = 1,
    softLimit = 2,
    abort = 3,
};

// Told of every status change as (old, new), and asked to release memory as (0, 0). Called
// with the heap lock released; a listener may allocate pages.
class OOMListener
{
public:
    virtual ~OOMListener() = default;
    virtual void heapStatusChanged(HeapStatus oldStatus, HeapStatus newStatus) = 0;
};

// What the page heap asks of a collector. The page heap sits below the collector, so the
// collector installs these once (GCHeap::setCollectorHooks) instead of the heap including it.
struct CollectorHooks
{
    // The collector's own "[mem]" statistics lines.
    void (*printStatistics)(GC* collector);
    // Pages the collector holds, and the bytes of them in use by objects.
    uint64_t (*pagesHeld)(GC* collector);
    uint64_t (*bytesInUse)(GC* collector);
    // The memory profiler installed in the collector, or null.
    AllocationProfiler* (*memoryProfiler)(GC* collector);
};

// The single process-wide supplier of 4096-byte pages, with the heap limits and the
// memory-status machine, the out-of-memory abort, the system allocator and the "[mem]" gross
// statistics. Lives in static storage; GCHeap::create builds it.
//
// Out-of-memory abort and long jumps: the abort calls unwind() on the AbortUnwindObjects linked
// into the thread's HeapEntryFrame and then long-jumps to the frame's set-jump point, skipping
// every frame between the entry and the failing request without running destructors. Those
// frames (the heap's own page and pool paths, the collector's allocation and collection paths,
// and any runtime code that may allocate) must own nothing with a destructor that matters: no
// lock holders, no owning smart pointers, no containers. A resource held across an allocation
// is released by an AbortUnwindObject (collector scopes, locks) instead. Inside this library
// the heap lock and the pool locks are taken and released explicitly, never by holder objects,
// on every path that can reach the abort. The one scoped object on such a path is the listener
// iteration around a listener call; what its skipped destructor leaves behind (an iteration
// count) dies with the heap, which an abort always takes down.
class GCHeap
{
public:
    static constexpr size_t kPageSize = 4096;

    // Flags of allocPages. Callers use 1, 3, 7, 9, 23 and 31.
    enum PageFlags : uint32_t {
        kExpand = 1,
        kZero = 2,
        // Carried to the free made on the can-fail path.
        kProfile = 4,
        // Null instead of the abort, also when the request leaves the heap over a limit.
        kCanFail = 8,
        // No listeners and no limit check during this request.
        kNoOOMHandling = 16,
    };

    // Flags of systemAlloc.
    enum SystemFlags : uint32_t {
        kSystemZero = 1,
        kSystemMayFail = 2,
    };

    static constexpr uint64_t kReleaseAll = 4294967295u;

    // Builds the heap, publishes it and the cookie. Expanding by initialPages failing aborts.
    static void create(const HeapSettings& settings);
    // Tears the heap down under the global entry lock; answers the bytes still allocated from
    // the ManualAllocator.
    static size_t destroy();
    // The heap, or null.
    static GCHeap* instance();
    // The process cookie for the lists' length guards (0 without a heap).
    static uint32_t cookie();

    // count pages at alignment (pages, a power of two). Null only with kCanFail.
    void* allocPages(uint64_t count, uint32_t flags = kExpand, uint64_t alignment = 1);
    void freePages(void* address, bool profile = true, bool oomHandling = true);
    // Pages of the allocated run starting at the address (0 when there is none).
    uint64_t runSize(const void* address);
    // The allocated run containing the address.
    bool findRun(const void* address, void*& base, uint64_t& pages);

    void addExternalPressure(uint64_t bytes);
    void removeExternalPressure(uint64_t bytes);
    // Asks the listeners to release bytes / 4096 pages (kReleaseAll: as much as possible).
    void releaseMemory(uint64_t bytes);
    // Returns free pages to the system as the free share and the limits ask (end of a sweep,
    // the player under the soft limit), at most maxPages of them; then the return-to-normal
    // check. Answers the pages returned. A deadline (in ticks) ends the work early, as
    // PageRuns::decommitPass says.
    uint64_t decommitFreePages(uint64_t maxPages = UINT64_MAX, uint64_t deadline = 0);

    void addCollector(GC* collector);
    // Also clears the calling thread's current collector when it is this one.
    void removeCollector(GC* collector);
    void addMemoryStatusListener(OOMListener* listener);
    void removeMemoryStatusListener(OOMListener* listener);
    static void setCollectorHooks(const CollectorHooks* hooks);

    // Heap options ("-memstats", "-memlimit", "-load", ...) on the live settings.
    bool parseOption(const char* option, bool& wrongValue, const char* nextArgument);

    // The platform allocator; on failure asks the listeners to release memory and retries once,
    // then aborts with out of memory unless kSystemMayFail allows null.
    static void* systemAlloc(size_t size, uint32_t flags = 0);
    static void systemFree(void* memory);
    // systemAlloc's retry for a block resized in place where the platform can (kSystemZero does
    // not apply); null, under kSystemMayFail, leaves the block as it was.
    static void* systemRealloc(void* memory, size_t size, uint32_t flags = 0);
    // Null for size 0; mayFail maps to kSystemMayFail (tables).
    static void* systemAllocIfNonZero(size_t size, bool mayFail);
    // Aborts with out of memory when the platform allocator fails, unless flags has 1 (null).
    static void* plainAlloc(size_t size, uint32_t flags = 0);
    static void freeIfNotNull(void* memory);

    // None of these returns. See the class comment for what the long jump skips.
    [[noreturn]] static void abortOutOfMemory();
    // "Implementation limit exceeded: attempting to allocate too-large object\n"; every size
    // computation that overflows 32 bits ends here.
    [[noreturn]] static void abortObjectTooLarge();
    // "Inconsistent heap state: <reason>\n".
    [[noreturn]] static void abortInconsistentState(const char* reason);

    // True when there is no heap, or the heap is aborting and the calling thread has no active
    // entry frame or its frame is suspended. Called with the global entry lock held.
    static bool entryRefused();

    // The profiler hooks; allocators call them only while profilerHooksOn().
    bool profilerHooksOn() const { return __atomic_load_n(&profilerHooksOn_, __ATOMIC_ACQUIRE); }
    void setProfilerHooksOn(bool on);
    void profileAlloc(const void* address, size_t size);
    void profileRelease(const void* address, size_t size);
    void profileFree(const void* address, size_t size);

    // The "[mem]" gross statistics, preceded by every collector's own statistics.
    void printGrossStats();

    ManualAllocator& manualAllocator() { return manualAllocator_; }
    HeapSettings& settings() { return settings_; }
    HeapStatus status() const;
    // Pages.
    uint64_t allocatedPages() const { return runs_.allocatedPages(); }
    uint64_t totalSize() const { return runs_.totalSize(); }
    uint64_t totalWithExternal() const;
    uint64_t maxTotalSize() const { return runs_.maxTotalSize(); }
    uint64_t externalPressure() const { return externalPressure_; }
    int32_t entryCount() const { return entryCount_; }
    uint32_t collectorCount() const { return collectors_.count(); }
    // The run and region bookkeeping, for inspection (tests, heap map).
    const PageRuns& pageRuns() const { return runs_; }

private:
    friend class HeapEntryFrame;

    explicit GCHeap(const HeapSettings& settings);
    ~GCHeap();
    GCHeap(const GCHeap&) = delete;
    GCHeap& operator=(const GCHeap&) = delete;

    void* allocPagesLocked(uint64_t count, uint32_t flags, uint64_t alignment, bool& zero);
    void* findOrGrow(uint64_t count, uint32_t flags, uint64_t alignment, bool& zero);
    bool exceedsHardLimit() const;
    bool exceedsSoftLimit() const;
    void checkLimits();
    void sendFreeMemoryRequest(uint64_t pages);
    void changeStatus(HeapStatus status);
    void checkReturnToNormal();
    uint64_t decommitLocked(uint64_t maxPages = UINT64_MAX, uint64_t deadline = 0);
    [[noreturn]] void abortLocked();
    // systemAlloc (memory null) or systemRealloc.
    static void* systemAllocation(void* memory, size_t size, uint32_t flags);
    void profile(int event, const void* address, size_t size);
    size_t teardown();

    ManualAllocator manualAllocator_;
    uint64_t externalPressure_ = 0;
    SpinLock lock_;
    HeapSettings settings_;
    ListenerArray collectors_;
    ListenerArray statusListeners_;
    PlatformThreadKey entryFrameKey_{};
    bool entryFrameKeyCreated_ = false;
    // status_ (a HeapStatus) and profilerHooksOn_ are read and written with the atomic builtins
    // (acquire loads, release stores): other threads poll them without the lock. The status is kept
    // as its integer: clang's builtins take no enum type.
    int32_t status_ = int32_t(HeapStatus::normal);
    int32_t entryCount_ = 0;
    bool notifying_ = false;
    bool oomHandling_ = true;
    SpinLock statisticsLock_;
    bool printingStatistics_ = false;
    bool profilerHooksOn_ = false;
    bool abortNotified_ = false;
    PageRuns runs_;
};

} // namespace gc
