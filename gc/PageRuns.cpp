#include "gc/PageRuns.h"

#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "gc/TickClock.h"

#include <algorithm>
#include <cstring>

namespace gc {

namespace {

constexpr uint64_t kGrowthPages = 32;
constexpr uint64_t kDefaultReservePages = 4096;
constexpr uint64_t kUniqueSizes = 16;
constexpr int kLastList = PageRuns::kFreeLists - 1;

uint64_t roundUp(uint64_t value, uint64_t step)
{
    return (value + step - 1) / step * step;
}

// Pages that hold a descriptor table of the given length.
uint64_t tablePagesFor(uint64_t descriptors)
{
    return (descriptors * sizeof(PageRun) + PageRuns::kPageSize - 1) / PageRuns::kPageSize;
}

uint64_t alignmentGap(const PageRun* run, uint64_t alignment)
{
    uint64_t page = reinterpret_cast<uintptr_t>(run->base) >> 12;
    return (alignment - (page & (alignment - 1))) & (alignment - 1);
}

char* pagesAfter(char* base, uint64_t pages)
{
    return base + pages * PageRuns::kPageSize;
}

} // namespace

PageRuns::PageRuns(const HeapSettings& settings, const uint64_t& externalPressureBytes)
    : settings_(settings), externalPressureBytes_(externalPressureBytes)
{
    for (PageRun& list : freeLists_) {
        list = PageRun{};
        list.prev = list.next = &list;
        list.committed = true;
        list.dirty = true;
    }
}

int PageRuns::freeListIndex(uint64_t pages)
{
    if (pages <= 16)
        return int(pages) - 1;
    if (pages < 128)
        return int(pages >> 3) + 13;
    return kLastList;
}

void PageRuns::unlink(PageRun* run)
{
    run->prev->next = run->next;
    run->next->prev = run->prev;
    run->prev = run->next = nullptr;
}

static void insertBefore(PageRun* run, PageRun* position)
{
    run->next = position;
    run->prev = position->prev;
    position->prev->next = run;
    position->prev = run;
}

void PageRuns::insertFree(PageRun* run)
{
    PageRun* list = &freeLists_[freeListIndex(run->size)];
    PageRun* position = list;
    if (run->size >= kUniqueSizes) {
        while ((position = position->next) != list) {
            if (position->size >= run->size)
                break;
        }
    }
    insertBefore(run, position);
}

void PageRuns::insertDecommitted(PageRun* run)
{
    PageRun* list = &freeLists_[kLastList];
    PageRun* position = list;
    while ((position = position->next) != list) {
        if (!position->committed && position->size >= run->size)
            break;
    }
    insertBefore(run, position);
}

PageRun* PageRuns::previousRun(PageRun* run) const
{
    if (run->sizePrevious == 0)
        return nullptr;
    return run - run->sizePrevious;
}

PageRun* PageRuns::nextRun(PageRun* run) const
{
    PageRun* next = run + run->size;
    return next->size ? next : nullptr;
}

PageRun* PageRuns::split(PageRun* run, uint64_t pages)
{
    PageRun* rest = run + pages;
    *rest = PageRun{};
    rest->base = pagesAfter(run->base, pages);
    rest->size = run->size - pages;
    rest->sizePrevious = pages;
    rest->committed = run->committed;
    rest->dirty = run->dirty;
    run->size = pages;
    (rest + rest->size)->sizePrevious = rest->size;
    return rest;
}

void PageRuns::freeRunAt(PageRun* run, bool dirty)
{
    if (run->committed) {
        PageRun* previous = previousRun(run);
        if (previous && previous->isFree() && previous->committed) {
            unlink(previous);
            dirty = dirty || previous->dirty;
            previous->size += run->size;
            *run = PageRun{};
            run = previous;
        }
        PageRun* next = nextRun(run);
        if (next && next->isFree() && next->committed) {
            unlink(next);
            dirty = dirty || next->dirty;
            run->size += next->size;
            *next = PageRun{};
        }
        (run + run->size)->sizePrevious = run->size;
    }
    run->dirty = dirty;
    insertFree(run);
}

bool PageRuns::candidateCovers(PageRun* run, uint64_t count, uint64_t alignment) const
{
    uint64_t total = run->size;
    PageRun* first = run;
    while (total < count + alignmentGap(first, alignment)) {
        PageRun* previous = previousRun(first);
        if (!previous || !previous->isFree())
            break;
        total += previous->size;
        first = previous;
    }
    for (PageRun* next = nextRun(run); next && next->isFree() && total < count + alignmentGap(first, alignment);
         next = nextRun(next))
        total += next->size;
    return total >= count + alignmentGap(first, alignment);
}

PageRun* PageRuns::mergeCandidate(PageRun* candidate, uint64_t count, uint64_t alignment, bool& zero)
{
    // Step back to the first free run the candidate needs.
    uint64_t total = candidate->size;
    PageRun* first = candidate;
    while (total < count + alignmentGap(first, alignment)) {
        PageRun* previous = previousRun(first);
        if (!previous || !previous->isFree())
            break;
        total += previous->size;
        first = previous;
    }
    uint64_t need = count + alignmentGap(first, alignment);
    // Each commit is a system call that also splits the kernel's mappings: a short request
    // commits a growth step ahead, so that the next requests find committed pages.
    const uint64_t committing = std::max(need, kGrowthPages);

    uint64_t merged = 0;
    uint64_t uncommitted = 0;
    bool dirty = false;
    bool commitFailed = false;
    for (PageRun* run = first; merged < need;) {
        unlink(run);
        if (!run->committed && merged + run->size > committing)
            insertDecommitted(split(run, committing - merged));
        uint64_t size = run->size;
        if (run->committed) {
            dirty = dirty || run->dirty;
        } else {
            uncommitted += size;
            if (!settings_.commitWholeRuns && !platformCommitMemory(run->base, size * kPageSize))
                commitFailed = true;
        }
        if (run != first)
            *run = PageRun{};
        merged += size;
        run += size;
    }
    first->size = merged;
    (first + merged)->sizePrevious = merged;
    if (settings_.commitWholeRuns && uncommitted && !platformCommitMemory(first->base, merged * kPageSize))
        commitFailed = true;
    if (commitFailed) {
        // Whatever did get committed reads as uncommitted; the next commit covers it again.
        first->committed = false;
        first->dirty = false;
        decommittedPages_ += merged - uncommitted;
        insertDecommitted(first);
        return nullptr;
    }
    if (settings_.verbose && uncommitted) {
        platformLogPrint("recommitted %d pages\n", int(uncommitted));
        printHeapMap();
    }
    decommittedPages_ -= uncommitted;
    first->committed = true;
    first->dirty = dirty;
    return prepare(first, count, alignmentGap(first, alignment), zero);
}

PageRun* PageRuns::prepare(PageRun* run, uint64_t count, uint64_t gap, bool& zero)
{
    if (gap) {
        PageRun* rest = split(run, gap);
        freeRunAt(run, run->dirty);
        run = rest;
    }
    if (run->size > count) {
        PageRun* tail = split(run, count);
        freeRunAt(tail, tail->dirty);
    }
    if (!run->dirty)
        zero = false;
    return run;
}

PageRun* PageRuns::takeFreeRun(uint64_t count, uint64_t alignment, bool& zero)
{
    if (count == 0)
        return nullptr;
    PageRun* candidate = nullptr;
    for (int index = freeListIndex(count); index < kFreeLists; ++index) {
        PageRun* list = &freeLists_[index];
        for (PageRun* run = list->next; run != list; run = run->next) {
            if (run->committed && run->size >= count + alignmentGap(run, alignment)) {
                unlink(run);
                return prepare(run, count, alignmentGap(run, alignment), zero);
            }
            if (!candidate && !run->committed && candidateCovers(run, count, alignment))
                candidate = run;
        }
    }
    if (candidate)
        return mergeCandidate(candidate, count, alignment, zero);
    return nullptr;
}

const HeapRegion* PageRuns::regionOf(const void* address) const
{
    const char* byte = static_cast<const char*>(address);
    for (const HeapRegion* region = regions_; region; region = region->next) {
        if (byte >= region->base && byte < region->reserveTop)
            return region;
    }
    return nullptr;
}

PageRun* PageRuns::runAt(const void* address) const
{
    const HeapRegion* region = regionOf(address);
    if (!region || region->blockIndex < 0 || static_cast<const char*>(address) >= region->commitTop)
        return nullptr;
    return table_ + region->blockIndex + uint64_t(static_cast<const char*>(address) - region->base) / kPageSize;
}

uint64_t PageRuns::tablePages() const
{
    PageRun* run = table_ ? runAt(table_) : nullptr;
    return run ? run->size : 0;
}

bool PageRuns::exceedsHardLimit(uint64_t extraPages) const
{
    uint64_t total = totalSize() + externalPressureBytes_ / kPageSize + extraPages;
    return total > uint64_t(settings_.hardLimit);
}

void PageRuns::noteTotalSize()
{
    if (totalSize() > maxTotalSize_)
        maxTotalSize_ = totalSize();
}

bool PageRuns::haveFreeRegionRecord() const
{
    return nextRegionRecord_ || freeRegionRecords_;
}

bool PageRuns::ensureFreeRegionRecord(bool allowExpansion)
{
    if (haveFreeRegionRecord())
        return true;
    bool zero = false;
    if (PageRun* run = takeFreeRun(1, 1, zero)) {
        nextRegionRecord_ = reinterpret_cast<HeapRegion*>(run->base);
        addAllocatedPages(1);
        ++regionRecordPages_;
        return true;
    }
    if (allowExpansion)
        expand(1);
    return haveFreeRegionRecord();
}

HeapRegion* PageRuns::newRegion(char* base, char* reserveTop, char* commitTop, int64_t blockIndex)
{
    HeapRegion* region = freeRegionRecords_;
    if (region) {
        freeRegionRecords_ = region->next;
    } else {
        region = nextRegionRecord_++;
        uintptr_t end = reinterpret_cast<uintptr_t>(nextRegionRecord_);
        if (roundUp(end, kPageSize) - end < sizeof(HeapRegion))
            nextRegionRecord_ = nullptr;
    }
    *region = HeapRegion{regions_, base, reserveTop, commitTop, blockIndex};
    regions_ = region;
    return region;
}

void PageRuns::freeRegion(HeapRegion* region)
{
    for (HeapRegion** link = &regions_; *link; link = &(*link)->next) {
        if (*link == region) {
            *link = region->next;
            break;
        }
    }
    region->next = freeRegionRecords_;
    freeRegionRecords_ = region;
}

bool PageRuns::expand(uint64_t askPages)
{
    uint64_t size = roundUp(askPages, kGrowthPages);
    const uint64_t extra = haveFreeRegionRecord() ? 1 : 2;

    // Room for the new descriptors: when the table's run is too small, the table moves to the
    // start of the new memory and the request grows by its pages. The first expansion carves
    // the table out of the initial pages.
    // A table that moves gets room for half as many descriptors again: the heap then copies
    // its table a logarithmic number of times as it grows, not at every few expansions (each
    // copy of a large heap's table costs milliseconds).
    bool tableMoves = tableLength_ == 0;
    uint64_t movedTablePages = 0;
    if (!tableMoves) {
        uint64_t current = tablePages();
        uint64_t needed = tablePagesFor(tableLength_ + size + extra);
        while (needed > current) {
            uint64_t room = tablePagesFor((tableLength_ + size + extra) * 3 / 2);
            size = roundUp(askPages + room + extra, kGrowthPages);
            tableMoves = true;
            movedTablePages = room;
            current = room;
            needed = tablePagesFor(tableLength_ + size + extra);
        }
    }
    if (exceedsHardLimit(size))
        return false;

    // The end of the table's last run: new memory starting there continues its stretch.
    char* stretchEnd = nullptr;
    if (tableLength_) {
        PageRun* sentinel = table_ + tableLength_ - 1;
        PageRun* last = sentinel - sentinel->sizePrevious;
        stretchEnd = pagesAfter(last->base, last->size);
    }

    char* base = nullptr;
    char* newRegionBase = nullptr;
    uint64_t newRegionPages = 0;
    uint64_t tailPages = 0;
    HeapRegion* region = regions_;
    // Only a tail that continues the table's last stretch can be committed into it.
    if (region && region->blockIndex >= 0
        && (region->commitTop == region->reserveTop || region->commitTop == stretchEnd)) {
        tailPages = uint64_t(region->reserveTop - region->commitTop) / kPageSize;
        if (size <= tailPages) {
            if (!platformCommitMemory(region->commitTop, size * kPageSize))
                return false;
            base = region->commitTop;
            region->commitTop = pagesAfter(region->commitTop, size);
        } else {
            if (size < kDefaultReservePages) {
                newRegionBase = static_cast<char*>(platformReserveMemory(region->reserveTop, kDefaultReservePages * kPageSize));
                newRegionPages = kDefaultReservePages;
            }
            if (!newRegionBase) {
                newRegionBase = static_cast<char*>(platformReserveMemory(region->reserveTop, (size - tailPages) * kPageSize));
                newRegionPages = size - tailPages;
            }
            if (newRegionBase) {
                if (tailPages && !platformCommitMemory(region->commitTop, tailPages * kPageSize)) {
                    platformReleaseMemory(newRegionBase, newRegionPages * kPageSize);
                    return false;
                }
                if (!platformCommitMemory(newRegionBase, (size - tailPages) * kPageSize)) {
                    if (tailPages)
                        platformDecommitMemory(region->commitTop, tailPages * kPageSize);
                    platformReleaseMemory(newRegionBase, newRegionPages * kPageSize);
                    return false;
                }
                base = region->commitTop;
                region->commitTop = region->reserveTop;
            }
        }
    }
    if (!base) {
        tailPages = 0;
        if (size < kDefaultReservePages) {
            newRegionBase = static_cast<char*>(platformReserveMemory(nullptr, kDefaultReservePages * kPageSize));
            newRegionPages = kDefaultReservePages;
        }
        if (!newRegionBase) {
            newRegionBase = static_cast<char*>(platformReserveMemory(nullptr, size * kPageSize));
            newRegionPages = size;
        }
        if (!newRegionBase)
            return false;
        if (!platformCommitMemory(newRegionBase, size * kPageSize)) {
            platformReleaseMemory(newRegionBase, newRegionPages * kPageSize);
            return false;
        }
        base = newRegionBase;
    }
    bool contiguous = stretchEnd && base == stretchEnd;

    // The new table: the old descriptors (without a sentinel that the new memory continues),
    // one per new page and a sentinel.
    uint64_t oldLength = contiguous ? tableLength_ - 1 : tableLength_;
    uint64_t newLength = oldLength + size + 1;
    PageRun* newTable = tableMoves ? reinterpret_cast<PageRun*>(base) : table_;
    if (newTable != table_ && table_) {
        std::memcpy(static_cast<void*>(newTable), table_, oldLength * sizeof(PageRun));
        for (PageRun& list : freeLists_) {
            PageRun* run = &list;
            do {
                if (run->prev != &list)
                    run->prev = newTable + (run->prev - table_);
                if (run->next != &list)
                    run->next = newTable + (run->next - table_);
            } while ((run = run->next) != &list);
        }
    }
    std::memset(static_cast<void*>(newTable + oldLength), 0, (size + 1) * sizeof(PageRun));
    PageRun* run = newTable + oldLength;
    run->base = base;
    run->size = size;
    run->committed = true;
    run->dirty = platformNewPagesDirty();
    if (contiguous) {
        PageRun* previous = newTable + oldLength - 1;
        while (previous->size == 0)
            --previous;
        run->sizePrevious = previous->size;
    }
    newTable[newLength - 1].sizePrevious = size;

    if (reinterpret_cast<char*>(newTable) == base) {
        uint64_t pages = movedTablePages ? movedTablePages : tablePagesFor(newLength);
        PageRun* rest = split(run, pages);
        addAllocatedPages(pages);
        run = rest;
    }
    if (!haveFreeRegionRecord()) {
        nextRegionRecord_ = reinterpret_cast<HeapRegion*>(run->base);
        PageRun* rest = split(run, 1);
        addAllocatedPages(1);
        ++regionRecordPages_;
        run = rest;
    }

    PageRun* oldTable = table_;
    table_ = newTable;
    tableLength_ = newLength;
    if (newRegionBase) {
        HeapRegion* added = newRegion(newRegionBase, pagesAfter(newRegionBase, newRegionPages),
                                      pagesAfter(newRegionBase, size - tailPages),
                                      int64_t(newLength - (size - tailPages) - 1));
        if (settings_.verbose)
            platformLogPrint("reserved new region, %p - %p %s\n", static_cast<void*>(added->base),
                             static_cast<void*>(added->reserveTop), contiguous ? "contiguous" : "non-contiguous");
    }
    freeRunAt(run, false);
    if (oldTable && oldTable != newTable) {
        PageRun* oldRun = runAt(oldTable);
        __atomic_sub_fetch(&allocatedPages_, oldRun->size, __ATOMIC_SEQ_CST);
        freeRunAt(oldRun, true);
    }
    if (settings_.verbose) {
        platformLogPrint("heap expanded by %d pages\n", int(size));
        printHeapMap();
    }
    noteTotalSize();
    return true;
}

void* PageRuns::mapLargeRun(uint64_t count, uint64_t alignment, bool allowExpansion)
{
    if (!ensureFreeRegionRecord(allowExpansion))
        return nullptr;
    uint64_t reserved = count;
    char* base = static_cast<char*>(platformReserveMemory(nullptr, count * kPageSize));
    if (!base)
        return nullptr;
    char* start = base;
    if (alignment > 1 && ((reinterpret_cast<uintptr_t>(base) >> 12) & (alignment - 1))) {
        platformReleaseMemory(base, count * kPageSize);
        reserved = count + alignment - 1;
        base = static_cast<char*>(platformReserveMemory(nullptr, reserved * kPageSize));
        if (!base)
            return nullptr;
        uint64_t skip = (alignment - ((reinterpret_cast<uintptr_t>(base) >> 12) & (alignment - 1))) & (alignment - 1);
        start = pagesAfter(base, skip);
        // Give back the slack around the aligned run, so the region is exactly the run.
        if (skip)
            platformReleaseMemory(base, skip * kPageSize);
        if (reserved - skip > count)
            platformReleaseMemory(pagesAfter(start, count), (reserved - skip - count) * kPageSize);
    }
    if (!platformCommitMemory(start, count * kPageSize)) {
        platformReleaseMemory(start, count * kPageSize);
        return nullptr;
    }
    newRegion(start, pagesAfter(start, count), pagesAfter(start, count), -1);
    largeRegionPages_ += count;
    noteTotalSize();
    return start;
}

uint64_t PageRuns::freeRun(void* address, bool dirty)
{
    const HeapRegion* found = regionOf(address);
    if (!found)
        return 0;
    if (found->blockIndex < 0) {
        if (address != found->base)
            return 0;
        HeapRegion* region = const_cast<HeapRegion*>(found);
        uint64_t pages = uint64_t(region->commitTop - region->base) / kPageSize;
        platformReleaseMemory(region->base, uint64_t(region->reserveTop - region->base));
        largeRegionPages_ -= pages;
        freeRegion(region);
        return pages;
    }
    PageRun* run = runAt(address);
    if (!run || run->base != address || run->size == 0 || run->isFree())
        return 0;
    uint64_t pages = run->size;
    freeRunAt(run, dirty);
    return pages;
}

bool PageRuns::findAllocatedRun(const void* address, void*& base, uint64_t& pages) const
{
    const HeapRegion* region = regionOf(address);
    if (!region || static_cast<const char*>(address) >= region->commitTop)
        return false;
    if (region->blockIndex < 0) {
        base = region->base;
        pages = uint64_t(region->commitTop - region->base) / kPageSize;
        return true;
    }
    PageRun* run = runAt(address);
    while (run->size == 0)
        --run;
    if (run->isFree())
        return false;
    base = run->base;
    pages = run->size;
    return true;
}

uint64_t PageRuns::decommitPass(bool& tableChanged, uint64_t maxPages, uint64_t deadline)
{
    tableChanged = false;
    const uint64_t hardLimit = uint64_t(settings_.hardLimit);
    const uint64_t softLimit = settings_.softLimitPages;
    uint64_t total = totalSize();
    uint64_t free = total - allocatedPages();
    uint64_t target;
    if (100 * free > 25 * total)
        target = (100 * free - 25 * total) / 100;
    else if (total > hardLimit && allocatedPages() < hardLimit)
        target = total + 1 - hardLimit;
    else if (softLimit && total > softLimit && allocatedPages() < softLimit)
        target = total + 1 - softLimit;
    else
        return 0;
    if (target < kGrowthPages && free > kGrowthPages)
        target = kGrowthPages;
    if (total < settings_.initialPages + target)
        target = total > settings_.initialPages ? total - settings_.initialPages : 0;
    target = std::min(target, maxPages);

    uint64_t decommitted = 0;
    while (target > 0) {
        if (deadline && decommitted && platformWorkTicks() >= deadline)
            break;
        // The largest committed free run: lists from the top, each from its tail.
        PageRun* run = nullptr;
        for (int index = kLastList; index >= 0 && !run; --index) {
            PageRun* list = &freeLists_[index];
            for (PageRun* candidate = list->prev; candidate != list; candidate = candidate->prev) {
                if (candidate->committed) {
                    run = candidate;
                    break;
                }
            }
        }
        if (!run)
            break;
        unlink(run);
        uint64_t step = deadline ? std::min(target, kDecommitStepPages) : target;
        if (run->size > step)
            freeRunAt(split(run, step), run->dirty);
        if (!platformDecommitMemory(run->base, run->size * kPageSize)) {
            removeRun(run);
            tableChanged = true;
            continue;
        }
        run->committed = false;
        run->dirty = false;
        if (settings_.verbose)
            platformLogPrint("decommitted %d page block from %p\n", int(run->size), static_cast<void*>(run->base));
        decommittedPages_ += run->size;
        decommitted += run->size;
        target -= run->size;
        PageRun* previous = previousRun(run);
        if (previous && previous->isFree() && !previous->committed) {
            unlink(previous);
            previous->size += run->size;
            *run = PageRun{};
            run = previous;
        }
        PageRun* next = nextRun(run);
        if (next && next->isFree() && !next->committed) {
            unlink(next);
            run->size += next->size;
            *next = PageRun{};
        }
        (run + run->size)->sizePrevious = run->size;
        insertDecommitted(run);
    }
    if (settings_.verbose)
        printHeapMap();
    return decommitted;
}

void PageRuns::removeRun(PageRun* run)
{
    if (settings_.verbose) {
        platformLogPrint("Removing block %p %d\n", static_cast<void*>(run->base), int(run->size));
        printHeapMap();
    }
    HeapRegion* region = const_cast<HeapRegion*>(regionOf(run->base));
    char* end = pagesAfter(run->base, run->size);
    if (end > region->commitTop) {
        PageRun* rest = split(run, uint64_t(region->commitTop - run->base) / kPageSize);
        removeRun(rest);
        end = region->commitTop;
    }
    int64_t index = run - table_;
    uint64_t pages = run->size;
    if (run->base == region->base) {
        region->base = end;
        region->blockIndex += int64_t(pages);
    } else if (end == region->commitTop) {
        region->commitTop = run->base;
    } else {
        if (!ensureFreeRegionRecord(false)) {
            // No record to split the region with: the run stays out of use instead.
            addAllocatedPages(pages);
            return;
        }
        newRegion(end, region->reserveTop, region->commitTop, region->blockIndex + (end - region->base) / int64_t(kPageSize));
        region->reserveTop = run->base;
        region->commitTop = run->base;
    }
    removeDescriptors(index, pages);
    if (region->base >= region->commitTop) {
        // Nothing of the region is described any more; its reservation goes back.
        if (settings_.verbose)
            platformLogPrint("unreserved region 0x%p - 0x%p (commitTop: %p)\n", static_cast<void*>(region->base),
                             static_cast<void*>(region->reserveTop), static_cast<void*>(region->commitTop));
        if (region->reserveTop > region->base)
            platformReleaseMemory(region->base, uint64_t(region->reserveTop - region->base));
        freeRegion(region);
    }
}

void PageRuns::removeDescriptors(int64_t index, uint64_t pages)
{
    PageRun* run = table_ + index;
    PageRun* previous = previousRun(run);
    PageRun* after = run + pages;
    bool endsStretch = after->size == 0;
    // Keep one descriptor as a sentinel when the run sat between two runs that are no longer
    // adjacent; drop the stretch's sentinel when the run was all of it.
    int64_t first = index;
    uint64_t count = pages;
    if (previous && !endsStretch) {
        *run = PageRun{};
        run->sizePrevious = previous->size;
        first = index + 1;
        count = pages - 1;
        after->sizePrevious = 0;
    } else if (!previous && endsStretch) {
        count = pages + 1;
    } else if (previous) {
        after->sizePrevious = previous->size;
    } else {
        after->sizePrevious = 0;
    }
    if (count == 0)
        return;
    PageRun* from = table_ + first + count;
    PageRun* to = table_ + first;
    PageRun* tableEnd = table_ + tableLength_;
    // Free-list links into the moved part shift down with it.
    for (PageRun& list : freeLists_) {
        PageRun* link = &list;
        do {
            PageRun* following = link->next;
            if (link->next != &list && link->next >= from)
                link->next -= count;
            if (link->prev != &list && link->prev >= from)
                link->prev -= count;
            link = following;
        } while (link != &list);
    }
    std::memmove(static_cast<void*>(to), from, uint64_t(tableEnd - from) * sizeof(PageRun));
    tableLength_ -= count;
    for (HeapRegion* region = regions_; region; region = region->next) {
        if (region->blockIndex > first)
            region->blockIndex -= int64_t(count);
    }
}

void PageRuns::releaseAll()
{
    // Region records live inside the regions: copy the ranges out before unmapping any.
    uint64_t count = 0;
    for (HeapRegion* region = regions_; region; region = region->next)
        ++count;
    struct Range
    {
        char* base;
        uint64_t bytes;
    };
    Range* ranges = static_cast<Range*>(platformAlloc(count * sizeof(Range) + 1));
    uint64_t index = 0;
    for (HeapRegion* region = regions_; region; region = region->next)
        ranges[index++] = Range{region->base, uint64_t(region->reserveTop - region->base)};
    for (uint64_t i = 0; i < count; ++i)
        platformReleaseMemory(ranges[i].base, ranges[i].bytes);
    platformFree(ranges);
    regions_ = nullptr;
    table_ = nullptr;
    tableLength_ = decommittedPages_ = regionRecordPages_ = largeRegionPages_ = 0;
    __atomic_store_n(&allocatedPages_, 0, __ATOMIC_SEQ_CST);
    nextRegionRecord_ = freeRegionRecords_ = nullptr;
    for (PageRun& list : freeLists_)
        list.prev = list.next = &list;
}

void PageRuns::printHeapMap() const
{
    platformLogPrint("Heap representation format: \n");
    platformLogPrint("region base address - commitTop/reserveTop\n");
    platformLogPrint("[0 == free, 1 == committed, - = uncommitted]*\n");
    const char* after = nullptr;
    for (;;) {
        // Regions in address order: the lowest base above the last one printed.
        const HeapRegion* region = nullptr;
        for (const HeapRegion* candidate = regions_; candidate; candidate = candidate->next) {
            if ((!after || candidate->base > after) && (!region || candidate->base < region->base))
                region = candidate;
        }
        if (!region)
            break;
        after = region->base;
        platformLogPrint("0x%p -  0x%p/0x%p\n", static_cast<void*>(region->base),
                         static_cast<void*>(region->commitTop), static_cast<void*>(region->reserveTop));
        char line[513];
        size_t used = 0;
        for (const char* page = region->base; page < region->reserveTop; page += kPageSize) {
            char mark = '-';
            if (page < region->commitTop) {
                if (region->blockIndex < 0) {
                    mark = '1';
                } else {
                    PageRun* run = runAt(page);
                    while (run->size == 0)
                        --run;
                    mark = !run->isFree() ? '1' : run->committed ? '0' : '-';
                }
            }
            line[used++] = mark;
            if (used == sizeof line - 1) {
                line[used] = '\0';
                platformLogPrint("%s", line);
                used = 0;
            }
        }
        line[used] = '\0';
        platformLogPrint("%s\n", line);
    }
}

void PageRuns::printUnfreedRuns() const
{
    for (uint64_t index = 0; index < tableLength_;) {
        PageRun* run = table_ + index;
        if (run->size == 0) {
            ++index;
            continue;
        }
        if (!run->isFree())
            platformLogPrint("Block 0x%llx not freed\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(run->base)));
        index += run->size;
    }
}

} // namespace gc
