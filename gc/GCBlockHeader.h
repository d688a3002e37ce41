#pragma once

#include <cstdint>

namespace gc {

class GC;

// Leading fields shared by the two page formats (small-object blocks and large objects), so that
// marking, barriers, weak references and reference counting find any object's mark byte the same
// way: mark array of the page at index (offset in page) >> bitsShift.
struct GCBlockHeader
{
    uint8_t tag;
    uint8_t bitsShift;
    uint8_t containsPointers;
    uint8_t referenceCounted;
    uint32_t size;
    GC* collector;
    void* allocator;
    GCBlockHeader* next;
    uint8_t* bits;
};

// Mark byte values (one per object).
enum MarkBits : uint8_t {
    kMarked = 1,
    kQueued = 2,
    kFreeItem = 3,
    kFinalizeBit = 4,
    kWeakRefBit = 8,
    kExactBit = 16,
};

constexpr uintptr_t kGCPageSize = 4096;
constexpr uint8_t kLargeObjectBitsShift = 12;

inline GCBlockHeader* blockHeaderOf(const void* object)
{
    return reinterpret_cast<GCBlockHeader*>(reinterpret_cast<uintptr_t>(object) & ~(kGCPageSize - 1));
}

inline uint8_t* markByteOf(const void* object)
{
    GCBlockHeader* header = blockHeaderOf(object);
    return header->bits + ((reinterpret_cast<uintptr_t>(object) & (kGCPageSize - 1)) >> header->bitsShift);
}

inline bool isLargeObjectPage(const GCBlockHeader* header)
{
    return header->bitsShift == kLargeObjectBitsShift;
}

} // namespace gc
