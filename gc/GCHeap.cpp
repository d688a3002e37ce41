#include "gc/GCHeap.h"
#include "gc/HeapSerial.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "gc/ProcessCookie.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace gc {

namespace {

std::atomic<uint64_t> createdHeaps{0};

alignas(GCHeap) unsigned char heapStorage[sizeof(GCHeap)];
std::atomic<GCHeap*> heapInstance{nullptr};
std::atomic<const CollectorHooks*> collectorHooks{nullptr};

enum ProfileEvent { kProfileAlloc, kProfileRelease, kProfileFree };

constexpr uint64_t kPageSize = GCHeap::kPageSize;

} // namespace

uint32_t processCookie = 0;

GCHeap::GCHeap(const HeapSettings& settings)
    : manualAllocator_(this), settings_(settings), runs_(settings_, externalPressure_)
{
    entryFrameKeyCreated_ = platformCreateThreadKey(&entryFrameKey_);
    if (entryFrameKeyCreated_)
        platformSetThreadValue(entryFrameKey_, nullptr);
}

GCHeap::~GCHeap() = default;

uint64_t heapSerial()
{
    return createdHeaps.load(std::memory_order_acquire);
}

void GCHeap::create(const HeapSettings& settings)
{
    platformInitEntryLock();
    platformEntryLock().lock();
    if (heapInstance.load(std::memory_order_acquire)) {
        platformEntryLock().unlock();
        return;
    }
    GCHeap* heap = new (heapStorage) GCHeap(settings);
    heap->lock_.lock();
    if (!heap->runs_.expand(heap->settings_.initialPages)) {
        platformEntryLock().unlock();
        heap->abortLocked();
    }
    heap->lock_.unlock();
    createdHeaps.fetch_add(1, std::memory_order_acq_rel);
    heapInstance.store(heap, std::memory_order_release);
    __atomic_store_n(&processCookie, settings.cookie, __ATOMIC_RELEASE);
    platformEntryLock().unlock();
    if (settings.cookie)
        platformLogPrint("Vector smash protection is enabled.\n");
}

size_t GCHeap::destroy()
{
    platformEntryLock().lock();
    GCHeap* heap = heapInstance.load(std::memory_order_acquire);
    if (!heap) {
        platformEntryLock().unlock();
        return 0;
    }
    size_t leaked = heap->teardown();
    platformEntryLock().unlock();
    return leaked;
}

size_t GCHeap::teardown()
{
    collectors_.clear();
    statusListeners_.clear();
    size_t leaked = size_t(manualAllocator_.usage().bytesInUse);
    manualAllocator_.destroy();
    if (status() != HeapStatus::abort && runs_.allocatedPages() != runs_.tablePages() + runs_.regionRecordPages()
        && settings_.verbose)
        runs_.printUnfreedRuns();
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->heap_ = nullptr;
    runs_.releaseAll();
    heapInstance.store(nullptr, std::memory_order_release);
    __atomic_store_n(&processCookie, 0u, __ATOMIC_RELEASE);
    lock_.reset();
    statisticsLock_.reset();
    if (entryFrameKeyCreated_)
        platformDeleteThreadKey(entryFrameKey_);
    this->~GCHeap();
    return leaked;
}

GCHeap* GCHeap::instance()
{
    return heapInstance.load(std::memory_order_acquire);
}

uint32_t GCHeap::cookie()
{
    return currentProcessCookie();
}

HeapStatus GCHeap::status() const
{
    return HeapStatus(__atomic_load_n(&status_, __ATOMIC_ACQUIRE));
}

uint64_t GCHeap::totalWithExternal() const
{
    return runs_.totalSize() + externalPressure_ / kPageSize;
}

bool GCHeap::exceedsHardLimit() const
{
    return totalWithExternal() > uint64_t(settings_.hardLimit);
}

bool GCHeap::exceedsSoftLimit() const
{
    return settings_.softLimitPages && totalWithExternal() > settings_.softLimitPages;
}

void* GCHeap::findOrGrow(uint64_t count, uint32_t flags, uint64_t alignment, bool& zero)
{
    if (PageRun* run = runs_.takeFreeRun(count, alignment, zero))
        return run->base;
    if (!(flags & kExpand))
        return nullptr;
    uint64_t afterRequest = totalWithExternal() + count;
    if (afterRequest > uint64_t(settings_.hardLimit) || (settings_.softLimitPages && afterRequest > settings_.softLimitPages))
        sendFreeMemoryRequest(count);
    if (totalWithExternal() + count > uint64_t(settings_.hardLimit))
        return nullptr;
    if (count >= PageRuns::kLargeRunPages) {
        zero = false;
        return runs_.mapLargeRun(count, alignment, true);
    }
    if (!runs_.expand(count + alignment - 1))
        return nullptr;
    PageRun* run = runs_.takeFreeRun(count, alignment, zero);
    return run ? run->base : nullptr;
}

void* GCHeap::allocPages(uint64_t count, uint32_t flags, uint64_t alignment)
{
    lock_.lock();
    bool savedHandling = oomHandling_;
    if (flags & kNoOOMHandling)
        oomHandling_ = false;
    bool zero = flags & kZero;
    void* run = findOrGrow(count, flags, alignment, zero);
    if (!run) {
        sendFreeMemoryRequest(count);
        run = findOrGrow(count, flags, alignment, zero);
        if (!run) {
            if (flags & kCanFail) {
                oomHandling_ = savedHandling;
                lock_.unlock();
                return nullptr;
            }
            abortLocked();
        }
    }
    runs_.addAllocatedPages(count);
    if (oomHandling_)
        checkLimits();
    oomHandling_ = savedHandling;
    bool refuse = (flags & kCanFail)
        && (status() == HeapStatus::softLimit || exceedsSoftLimit() || exceedsHardLimit());
    lock_.unlock();
    if (refuse) {
        freePages(run, flags & kProfile);
        return nullptr;
    }
    if (zero)
        std::memset(run, 0, count * kPageSize);
    return run;
}

void GCHeap::freePages(void* address, bool profile, bool oomHandling)
{
    if (profile && profilerHooksOn()) {
        uint64_t pages = runSize(address);
        profileFree(address, pages * kPageSize);
    }
    lock_.lock();
    bool savedHandling = oomHandling_;
    oomHandling_ = savedHandling && oomHandling;
    uint64_t pages = runs_.freeRun(address, true);
    if (pages == 0) {
        oomHandling_ = savedHandling;
        lock_.unlock();
        abortInconsistentState("freeing pages that are no allocated run");
    }
    runs_.addAllocatedPages(uint64_t(0) - pages);
    oomHandling_ = savedHandling;
    lock_.unlock();
}

uint64_t GCHeap::runSize(const void* address)
{
    lock_.lock();
    void* base = nullptr;
    uint64_t pages = 0;
    bool found = runs_.findAllocatedRun(address, base, pages) && base == address;
    lock_.unlock();
    return found ? pages : 0;
}

bool GCHeap::findRun(const void* address, void*& base, uint64_t& pages)
{
    lock_.lock();
    bool found = runs_.findAllocatedRun(address, base, pages);
    lock_.unlock();
    return found;
}

void GCHeap::addExternalPressure(uint64_t bytes)
{
    lock_.lock();
    externalPressure_ += bytes;
    checkLimits();
    lock_.unlock();
}

void GCHeap::removeExternalPressure(uint64_t bytes)
{
    lock_.lock();
    externalPressure_ = bytes > externalPressure_ ? 0 : externalPressure_ - bytes;
    checkReturnToNormal();
    lock_.unlock();
}

void GCHeap::releaseMemory(uint64_t bytes)
{
    lock_.lock();
    sendFreeMemoryRequest(bytes == kReleaseAll ? kReleaseAll : bytes / kPageSize);
    lock_.unlock();
}

uint64_t GCHeap::decommitFreePages(uint64_t maxPages, uint64_t deadline)
{
    lock_.lock();
    uint64_t pages = decommitLocked(maxPages, deadline);
    lock_.unlock();
    return pages;
}

uint64_t GCHeap::decommitLocked(uint64_t maxPages, uint64_t deadline)
{
    uint64_t pages = 0;
    if (settings_.decommitFree && oomHandling_) {
        bool tableChanged = false;
        pages = runs_.decommitPass(tableChanged, maxPages, deadline);
    }
    checkReturnToNormal();
    return pages;
}

void GCHeap::checkLimits()
{
    if (status() == HeapStatus::abort || notifying_)
        return;
    const uint64_t hardLimit = uint64_t(settings_.hardLimit);
    uint64_t total = totalWithExternal();
    uint64_t excess = 0;
    if (settings_.softLimitPages && total > settings_.softLimitPages)
        excess = total - settings_.softLimitPages;
    else if (total > hardLimit)
        excess = total - hardLimit + hardLimit / 10;
    if (!excess)
        return;
    sendFreeMemoryRequest(excess);
    if (exceedsHardLimit())
        abortLocked();
    if (status() == HeapStatus::normal && exceedsSoftLimit())
        changeStatus(HeapStatus::softLimit);
}

void GCHeap::sendFreeMemoryRequest(uint64_t pages)
{
    if (notifying_ || status() != HeapStatus::normal || !oomHandling_)
        return;
    notifying_ = true;
    uint64_t startTotal = totalWithExternal();
    {
        ListenerArray::Iteration listeners(statusListeners_);
        while (void* entry = listeners.next()) {
            lock_.unlock();
            static_cast<OOMListener*>(entry)->heapStatusChanged(HeapStatus::freeMemoryRequest,
                                                                HeapStatus::freeMemoryRequest);
            lock_.lock();
            decommitLocked();
            uint64_t total = totalWithExternal();
            if (total < startTotal && startTotal - total > pages) {
                listeners.stopHere();
                break;
            }
        }
    }
    notifying_ = false;
}

void GCHeap::changeStatus(HeapStatus newStatus)
{
    if (!oomHandling_ || (notifying_ && status() == newStatus))
        return;
    bool wasNotifying = notifying_;
    notifying_ = true;
    HeapStatus oldStatus = status();
    __atomic_store_n(&status_, int32_t(newStatus), __ATOMIC_RELEASE);
    {
        ListenerArray::Iteration listeners(statusListeners_);
        while (void* entry = listeners.next()) {
            lock_.unlock();
            static_cast<OOMListener*>(entry)->heapStatusChanged(oldStatus, newStatus);
            lock_.lock();
        }
    }
    notifying_ = wasNotifying;
    checkReturnToNormal();
}

void GCHeap::checkReturnToNormal()
{
    HeapStatus current = status();
    if (notifying_ || current == HeapStatus::normal || current == HeapStatus::abort)
        return;
    uint64_t total = totalWithExternal();
    if (current == HeapStatus::softLimit && settings_.softLimitPages) {
        if (total <= settings_.softLimitPages)
            changeStatus(HeapStatus::normal);
        return;
    }
    if (10 * total < 9 * (externalPressure_ / kPageSize + runs_.maxTotalSize()))
        changeStatus(HeapStatus::normal);
}

void GCHeap::abortLocked()
{
    __atomic_store_n(&status_, int32_t(HeapStatus::abort), __ATOMIC_RELEASE);
    HeapEntryFrame* frame = entryFrameKeyCreated_ ? static_cast<HeapEntryFrame*>(platformGetThreadValue(entryFrameKey_)) : nullptr;
    oomHandling_ = true;
    platformLogPrint("error: out of memory\n");
    lock_.unlock();
    if (settings_.abortExitCode)
        std::exit(settings_.abortExitCode);
    // An entry that set no jump point (a test's bare frame) would jump through an unset buffer.
    if (!frame || !frame->active() || !frame->jumpSet()) {
        std::fflush(stdout);
        std::abort();
    }
    frame->unwindAll();
    std::longjmp(frame->jumpBuffer_, 1);
}

void GCHeap::abortOutOfMemory()
{
    GCHeap* heap = instance();
    if (!heap) {
        platformLogPrint("error: out of memory\n");
        std::abort();
    }
    heap->lock_.lock();
    heap->abortLocked();
}

void GCHeap::abortObjectTooLarge()
{
    platformLogPrint("Implementation limit exceeded: attempting to allocate too-large object\n");
    abortOutOfMemory();
}

void GCHeap::abortInconsistentState(const char* reason)
{
    platformLogPrint("Inconsistent heap state: %s\n", reason);
    abortOutOfMemory();
}

bool GCHeap::entryRefused()
{
    GCHeap* heap = instance();
    if (!heap)
        return true;
    if (heap->status() != HeapStatus::abort)
        return false;
    HeapEntryFrame* frame = HeapEntryFrame::current();
    return !frame || frame->suspended();
}

void GCHeap::addCollector(GC* collector)
{
    lock_.lock();
    if (!collectors_.add(collector))
        abortLocked();
    lock_.unlock();
}

void GCHeap::removeCollector(GC* collector)
{
    lock_.lock();
    collectors_.remove(collector);
    lock_.unlock();
    HeapEntryFrame* frame = HeapEntryFrame::current();
    if (frame && frame->collector() == collector)
        frame->setCollector(nullptr);
}

void GCHeap::addMemoryStatusListener(OOMListener* listener)
{
    lock_.lock();
    if (!statusListeners_.add(listener))
        abortLocked();
    lock_.unlock();
}

void GCHeap::removeMemoryStatusListener(OOMListener* listener)
{
    lock_.lock();
    statusListeners_.remove(listener);
    lock_.unlock();
}

void GCHeap::setCollectorHooks(const CollectorHooks* hooks)
{
    collectorHooks.store(hooks, std::memory_order_release);
}

bool GCHeap::parseOption(const char* option, bool& wrongValue, const char* nextArgument)
{
    return settings_.parseOption(option, wrongValue, nextArgument);
}

void* GCHeap::systemAllocation(void* memory, size_t size, uint32_t flags)
{
    auto allocate = [memory, size, flags] {
        if (memory)
            return platformRealloc(memory, size);
        return (flags & kSystemZero) ? platformAllocZeroed(size) : platformAlloc(size);
    };
    void* result = allocate();
    if (!result) {
        if (flags & kSystemMayFail)
            return nullptr;
        for (int retry = 0; !result; ++retry) {
            GCHeap* heap = instance();
            if (!heap)
                abortOutOfMemory();
            heap->lock_.lock();
            if (retry > 0 || heap->notifying_)
                heap->abortLocked();
            heap->sendFreeMemoryRequest(size / kPageSize + 1);
            heap->lock_.unlock();
            result = allocate();
        }
    }
    return result;
}

void* GCHeap::systemAlloc(size_t size, uint32_t flags)
{
    return systemAllocation(nullptr, size, flags);
}

void* GCHeap::systemRealloc(void* memory, size_t size, uint32_t flags)
{
    return systemAllocation(memory, size, flags);
}

void GCHeap::systemFree(void* memory)
{
    platformFree(memory);
}

void* GCHeap::systemAllocIfNonZero(size_t size, bool mayFail)
{
    if (size == 0)
        return nullptr;
    return systemAlloc(size, mayFail ? uint32_t(kSystemMayFail) : 0u);
}

void* GCHeap::plainAlloc(size_t size, uint32_t flags)
{
    void* memory = platformAlloc(size);
    if (!memory && !(flags & 1))
        abortOutOfMemory();
    return memory;
}

void GCHeap::freeIfNotNull(void* memory)
{
    if (memory)
        platformFree(memory);
}


void GCHeap::setProfilerHooksOn(bool on)
{
    __atomic_store_n(&profilerHooksOn_, on, __ATOMIC_RELEASE);
}

void GCHeap::profile(int event, const void* address, size_t size)
{
    const CollectorHooks* hooks = collectorHooks.load(std::memory_order_acquire);
    HeapEntryFrame* frame = HeapEntryFrame::current();
    if (!hooks || !hooks->memoryProfiler || !frame || !frame->collector())
        return;
    AllocationProfiler* profiler = hooks->memoryProfiler(frame->collector());
    if (!profiler)
        return;
    switch (event) {
    case kProfileAlloc:
        profiler->recordAllocation(address, size);
        break;
    case kProfileRelease:
        profiler->recordRelease(address, size);
        break;
    default:
        profiler->recordFree(address, size);
        break;
    }
}

void GCHeap::profileAlloc(const void* address, size_t size)
{
    profile(kProfileAlloc, address, size);
}

void GCHeap::profileRelease(const void* address, size_t size)
{
    profile(kProfileRelease, address, size);
}

void GCHeap::profileFree(const void* address, size_t size)
{
    profile(kProfileFree, address, size);
}

static void printStatisticsLine(const char* label, uint64_t pages, uint64_t reference)
{
    unsigned percent = reference ? unsigned(pages * 100 / reference) : 0;
    if (pages * kPageSize <= 1024 * 1024)
        platformLogPrint("%s %u (%uK) %u%%\n", label, unsigned(pages), unsigned(pages * 4), percent);
    else
        platformLogPrint("%s %u (%.1fM) %u%%\n", label, unsigned(pages), double(pages * kPageSize) / (1024.0 * 1024.0),
                         percent);
}

void GCHeap::printGrossStats()
{
    statisticsLock_.lock();
    if (printingStatistics_) {
        statisticsLock_.unlock();
        return;
    }
    printingStatistics_ = true;
    statisticsLock_.unlock();

    lock_.lock();
    const CollectorHooks* hooks = collectorHooks.load(std::memory_order_acquire);
    uint64_t managedPages = 0;
    uint64_t managedBytes = 0;
    {
        ListenerArray::Iteration collectors(collectors_);
        while (void* entry = collectors.next()) {
            GC* collector = static_cast<GC*>(entry);
            platformLogPrint("[mem] GC 0x%p\n", entry);
            if (hooks) {
                hooks->printStatistics(collector);
                managedPages += hooks->pagesHeld(collector);
                managedBytes += hooks->bytesInUse(collector);
            }
        }
    }
    ManualAllocator::Usage unmanaged = manualAllocator_.usage();
    uint64_t privatePages = platformPrivatePages();
    uint64_t total = runs_.totalSize();
    uint64_t unmanagedUsedPages = unmanaged.bytesInUse / kPageSize;
    uint64_t managedUsedPages = managedBytes / kPageSize;
    platformLogPrint("[mem] ------- gross stats -----\n");
    printStatisticsLine("[mem] private", privatePages, privatePages);
    printStatisticsLine("[mem]\t ovgc", total, privatePages);
    printStatisticsLine("[mem]\t\t unmanaged", unmanaged.totalPages, privatePages);
    printStatisticsLine("[mem]\t\t managed", managedPages, privatePages);
    printStatisticsLine("[mem]\t\t free", total - runs_.allocatedPages(), privatePages);
    printStatisticsLine("[mem]\t other", privatePages > total ? privatePages - total : 0, privatePages);
    printStatisticsLine("[mem] \tunmanaged overhead ",
                        unmanaged.totalPages > unmanagedUsedPages ? unmanaged.totalPages - unmanagedUsedPages : 0,
                        unmanaged.totalPages);
    printStatisticsLine("[mem] \tmanaged overhead ", managedPages > managedUsedPages ? managedPages - managedUsedPages : 0,
                        managedPages);
    platformLogPrint("[mem] number of collectors %u\n", unsigned(collectors_.count()));
    platformLogPrint("[mem] -------- gross stats end -----\n");
    if (settings_.verbose)
        runs_.printHeapMap();
    lock_.unlock();

    statisticsLock_.lock();
    printingStatistics_ = false;
    statisticsLock_.unlock();
}

} // namespace gc
