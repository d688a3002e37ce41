#include "gc/PageMap.h"

#include "gc/GCHeap.h"

#include <cstring>

namespace gc {

namespace {

constexpr uint64_t kLeafPages = 2;
constexpr uint64_t kTablePages = 1;
constexpr int kPageFlags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kNoOOMHandling;

size_t topIndex(uintptr_t address) { return (address >> 45) & 7; }
size_t secondIndex(uintptr_t address) { return (address >> 36) & 511; }
size_t thirdIndex(uintptr_t address) { return (address >> 27) & 511; }

} // namespace

PageMap::PageMap(GCHeap* heap) : heap_(heap) {}

PageMap::~PageMap()
{
    if (singleRegion_) {
        if (cachedLeaf_)
            heap_->freePages(cachedLeaf_);
        return;
    }
    for (void*& second : top_) {
        if (!second)
            continue;
        void** secondTable = static_cast<void**>(second);
        for (size_t i = 0; i < 512; ++i) {
            void** third = static_cast<void**>(secondTable[i]);
            if (!third)
                continue;
            for (size_t j = 0; j < 512; ++j) {
                if (third[j])
                    heap_->freePages(third[j]);
            }
            heap_->freePages(third);
        }
        heap_->freePages(secondTable);
    }
}

const uint8_t* PageMap::findLeaf(uintptr_t address) const
{
    if (singleRegion_)
        return nullptr;
    void** second = static_cast<void**>(top_[topIndex(address)]);
    if (!second)
        return nullptr;
    void** third = static_cast<void**>(second[secondIndex(address)]);
    if (!third)
        return nullptr;
    uint8_t* leaf = static_cast<uint8_t*>(third[thirdIndex(address)]);
    if (leaf) {
        cachedRegion_ = address & ~kRegionMask;
        cachedLeaf_ = leaf;
    }
    return leaf;
}

void** PageMap::tableSlotFor(uintptr_t address, bool create)
{
    void*& secondSlot = top_[topIndex(address)];
    if (!secondSlot) {
        if (!create)
            return nullptr;
        secondSlot = heap_->allocPages(kTablePages, kPageFlags);
        if (!secondSlot)
            return nullptr;
    }
    void** second = static_cast<void**>(secondSlot);
    void*& thirdSlot = second[secondIndex(address)];
    if (!thirdSlot) {
        if (!create)
            return nullptr;
        thirdSlot = heap_->allocPages(kTablePages, kPageFlags);
        if (!thirdSlot)
            return nullptr;
    }
    return &static_cast<void**>(thirdSlot)[thirdIndex(address)];
}

uint8_t* PageMap::leafFor(uintptr_t address, bool create)
{
    uintptr_t region = address & ~kRegionMask;
    if (region == cachedRegion_)
        return cachedLeaf_;
    if (singleRegion_) {
        if (!cachedLeaf_) {
            if (!create)
                return nullptr;
            uint8_t* leaf = static_cast<uint8_t*>(heap_->allocPages(kLeafPages, kPageFlags));
            if (!leaf)
                return nullptr;
            cachedRegion_ = region;
            cachedLeaf_ = leaf;
            return leaf;
        }
        if (!create)
            return nullptr;
        // A range in another region: build the tree with the existing leaf in its place.
        void** slot = tableSlotFor(cachedRegion_, true);
        if (!slot)
            return nullptr;
        *slot = cachedLeaf_;
        singleRegion_ = false;
    }
    void** slot = tableSlotFor(address, create);
    if (!slot)
        return nullptr;
    if (!*slot) {
        if (!create)
            return nullptr;
        *slot = heap_->allocPages(kLeafPages, kPageFlags);
        if (!*slot)
            return nullptr;
    }
    cachedRegion_ = region;
    cachedLeaf_ = static_cast<uint8_t*>(*slot);
    return cachedLeaf_;
}

bool PageMap::setCodes(uintptr_t address, uint64_t pages, Code firstCode, Code restCode)
{
    uintptr_t end = address + pages * 4096;
    if (address < lowest_)
        lowest_ = address;
    if (end > highest_)
        highest_ = end;
    for (uint64_t i = 0; i < pages; ++i) {
        uintptr_t page = address + i * 4096;
        uint8_t* leaf = leafFor(page, true);
        if (!leaf)
            return false;
        uint8_t code = i == 0 ? firstCode : restCode;
        leaf[(page >> 14) & 8191] |= static_cast<uint8_t>(code << (((page >> 12) & 3) * 2));
    }
    return true;
}

void PageMap::clearCodes(uintptr_t address, uint64_t pages)
{
    for (uint64_t i = 0; i < pages; ++i) {
        uintptr_t page = address + i * 4096;
        uint8_t* leaf = leafFor(page, false);
        if (leaf)
            leaf[(page >> 14) & 8191] &= static_cast<uint8_t>(~(3u << (((page >> 12) & 3) * 2)));
    }
}

} // namespace gc
