#pragma once

#include <cstdint>

namespace gc {

class GCHeap;

// Two bits per 4096-byte page telling whether an address lies in one of the collector's objects.
// Single-region mode uses one leaf while all pages lie in one 128 MB region; beyond that a
// three-level tree over address bits 45-47, 36-44 and 27-35. The cached region doubles as a
// one-entry lookup cache.
class PageMap
{
public:
    enum Code : uint8_t { kNone = 0, kSmallBlock = 1, kLargeContinuation = 2, kLargeFirst = 3 };

    explicit PageMap(GCHeap* heap);
    ~PageMap();

    PageMap(const PageMap&) = delete;
    PageMap& operator=(const PageMap&) = delete;

    Code lookup(uintptr_t address) const
    {
        if (address < lowest_ || address >= highest_)
            return kNone;
        const uint8_t* leaf = (address & ~kRegionMask) == cachedRegion_ ? cachedLeaf_ : findLeaf(address);
        if (!leaf)
            return kNone;
        return static_cast<Code>((leaf[(address >> 14) & 8191] >> (((address >> 12) & 3) * 2)) & 3);
    }

    // False when a table or leaf could not be had.
    bool setCodes(uintptr_t address, uint64_t pages, Code firstCode, Code restCode);
    void clearCodes(uintptr_t address, uint64_t pages);

    uintptr_t lowest() const { return lowest_; }
    uintptr_t highest() const { return highest_; }
    bool singleRegion() const { return singleRegion_; }

private:
    static constexpr uintptr_t kRegionMask = (uintptr_t(1) << 27) - 1;

    const uint8_t* findLeaf(uintptr_t address) const;
    uint8_t* leafFor(uintptr_t address, bool create);
    void** tableSlotFor(uintptr_t address, bool create);

    GCHeap* heap_;
    uintptr_t lowest_ = UINTPTR_MAX;
    uintptr_t highest_ = 0;
    bool singleRegion_ = true;
    mutable uintptr_t cachedRegion_ = UINTPTR_MAX;
    mutable uint8_t* cachedLeaf_ = nullptr;
    void* top_[8] = {};
};

} // namespace gc
