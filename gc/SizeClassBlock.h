#pragma once

#include "gc/GCBlockHeader.h"

namespace gc {

// One 4096-byte page of a SizeClassAllocator; the items fill the end of the page.
// The fields an inline free reads (flags, epoch) share the first cache line with the common header.
struct SizeClassBlock : GCBlockHeader
{
    int16_t freeCount;
    uint8_t flags;
    uint8_t epoch;
    // Position in the allocator's dense array of its blocks.
    uint32_t index;
    SizeClassBlock* prev;
    void* freeList;
    SizeClassBlock* prevFree;
    SizeClassBlock* nextFree;
    char* firstItem;

    enum Flags : uint8_t { kInNeedSweep = 1, kHasWeakRef = 2 };

    SizeClassBlock* nextBlock() const { return static_cast<SizeClassBlock*>(next); }
    uint8_t* inlineBits() { return reinterpret_cast<uint8_t*>(this + 1); }
};

static_assert(sizeof(SizeClassBlock) == 88, "the header leaves 4008 bytes for marks and items");

} // namespace gc
