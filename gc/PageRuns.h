#pragma once

#include <cstddef>
#include <cstdint>

namespace gc {

struct HeapSettings;

// The descriptor of a run of consecutive pages; only a run's first descriptor is meaningful.
struct PageRun
{
    char* base;
    // Pages; 0 in a non-first descriptor and in a sentinel.
    uint64_t size;
    // Pages of the run ending just before this one (0 at the start of a contiguous stretch).
    uint64_t sizePrevious;
    // Free-list links; both null while the run is allocated.
    PageRun* prev;
    PageRun* next;
    bool committed;
    bool dirty;

    bool isFree() const { return next != nullptr; }
};

// One reservation of address space.
struct HeapRegion
{
    HeapRegion* next;
    char* base;
    char* reserveTop;
    char* commitTop;
    // Index of the descriptor for base; -1 for a large run mapped on its own.
    int64_t blockIndex;
};

// The page heap's bookkeeping: regions, one descriptor per page, 30 free lists by size,
// splitting and coalescing, growth, own mappings for large runs and decommitting.
// Every operation runs with the heap lock held.
class PageRuns
{
public:
    static constexpr int kFreeLists = 30;
    static constexpr uint64_t kPageSize = 4096;
    static constexpr uint64_t kLargeRunPages = 256;

    PageRuns(const HeapSettings& settings, const uint64_t& externalPressureBytes);
    PageRuns(const PageRuns&) = delete;
    PageRuns& operator=(const PageRuns&) = delete;

    static int freeListIndex(uint64_t pages);

    // A committed run of count pages at the alignment from the free lists, or null. zero is
    // cleared when the run is known to be clean.
    PageRun* takeFreeRun(uint64_t count, uint64_t alignment, bool& zero);
    // A run of its own mapping (256 pages or more), or null.
    void* mapLargeRun(uint64_t count, uint64_t alignment, bool allowExpansion);
    // Grows the heap by at least pages (rounded up to 32).
    bool expand(uint64_t pages);
    // Returns an allocated run; answers its pages (0 when the address is no run start).
    uint64_t freeRun(void* address, bool dirty);
    // The run holding the address when it is allocated (also a run mapped on its own).
    bool findAllocatedRun(const void* address, void*& base, uint64_t& pages) const;
    // Decommits free pages as the limits and the free share ask, at most maxPages of them;
    // answers the pages decommitted. With a deadline (in ticks), pages go back in runs of at
    // most kDecommitStepPages and the pass ends at the first step that finds the deadline past.
    uint64_t decommitPass(bool& tableChanged, uint64_t maxPages = UINT64_MAX, uint64_t deadline = 0);

    // Releasing a page costs kernel time (near 0.1 ms where page tables are virtualised): a step
    // stays well under a millisecond there.
    static constexpr uint64_t kDecommitStepPages = 8;
    // Unmaps everything (heap destruction).
    void releaseAll();

    void printHeapMap() const;
    // "Block 0x%x not freed" for every allocated run that is not bookkeeping.
    void printUnfreedRuns() const;

    // Quantities, in pages.
    uint64_t totalSize() const { return tableLength_ - decommittedPages_ + largeRegionPages_; }
    uint64_t allocatedPages() const { return __atomic_load_n(&allocatedPages_, __ATOMIC_SEQ_CST); }
    void addAllocatedPages(uint64_t pages) { __atomic_add_fetch(&allocatedPages_, pages, __ATOMIC_SEQ_CST); }
    uint64_t tableLength() const { return tableLength_; }
    uint64_t tablePages() const;
    uint64_t decommittedPages() const { return decommittedPages_; }
    uint64_t largeRegionPages() const { return largeRegionPages_; }
    uint64_t regionRecordPages() const { return regionRecordPages_; }
    uint64_t maxTotalSize() const { return maxTotalSize_; }
    const HeapRegion* regions() const { return regions_; }
    // The head sentinel of a free list, for inspection.
    const PageRun* freeList(int index) const { return &freeLists_[index]; }

private:
    // Free lists
    void insertFree(PageRun* run);
    void insertDecommitted(PageRun* run);
    static void unlink(PageRun* run);
    void freeRunAt(PageRun* run, bool dirty);
    // Descriptor navigation
    PageRun* runAt(const void* address) const;
    const HeapRegion* regionOf(const void* address) const;
    PageRun* previousRun(PageRun* run) const;
    PageRun* nextRun(PageRun* run) const;
    PageRun* split(PageRun* run, uint64_t pages);
    PageRun* prepare(PageRun* run, uint64_t count, uint64_t gap, bool& zero);
    PageRun* mergeCandidate(PageRun* candidate, uint64_t count, uint64_t alignment, bool& zero);
    bool candidateCovers(PageRun* run, uint64_t need, uint64_t alignment) const;
    // Regions
    bool haveFreeRegionRecord() const;
    bool ensureFreeRegionRecord(bool allowExpansion);
    HeapRegion* newRegion(char* base, char* reserveTop, char* commitTop, int64_t blockIndex);
    void freeRegion(HeapRegion* region);
    void removeRun(PageRun* run);
    void removeDescriptors(int64_t index, uint64_t count);
    bool exceedsHardLimit(uint64_t extraPages) const;
    void noteTotalSize();

    const HeapSettings& settings_;
    const uint64_t& externalPressureBytes_;
    PageRun* table_ = nullptr;
    uint64_t tableLength_ = 0;
    uint64_t decommittedPages_ = 0;
    // Collectors on other threads read it for their statistics without the heap's lock, so it is
    // only worked by the atomic builtins.
    uint64_t allocatedPages_ = 0;
    uint64_t regionRecordPages_ = 0;
    uint64_t largeRegionPages_ = 0;
    uint64_t maxTotalSize_ = 0;
    HeapRegion* regions_ = nullptr;
    HeapRegion* nextRegionRecord_ = nullptr;
    HeapRegion* freeRegionRecords_ = nullptr;
    PageRun freeLists_[kFreeLists];
};

} // namespace gc
