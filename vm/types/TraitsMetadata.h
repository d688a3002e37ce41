#pragma once

#include "vm/abc/BoundedCache.h"

#include <cstdint>

namespace vm {

class PoolObject;

// Where the metadata of a type, of each of its slots and of each dispatch id
// lie in the block; derived data like the bindings, chained to the base's.
class TraitsMetadata : public CacheItem {
public:
    static TraitsMetadata* create(gc::GC* collector, TraitsMetadata* base, PoolObject* pool, uint32_t slotCount,
                                  uint32_t methodCount, const uint8_t* typeMetadata);

    const uint8_t* typeMetadata() const { return typeMetadata_; }
    // The first recorded position along the chain, with the pool it belongs to; null when none.
    const uint8_t* slotMetadata(uint32_t slot, PoolObject** pool) const;
    const uint8_t* methodMetadata(uint32_t dispatchId, PoolObject** pool) const;
    void setSlotMetadata(uint32_t slot, const uint8_t* position) { positions()[slot] = position; }
    void setMethodMetadata(uint32_t id, const uint8_t* position) { positions()[slotCount_ + id] = position; }
    uint32_t slotCount() const { return slotCount_; }
    uint32_t methodCount() const { return methodCount_; }

private:
    TraitsMetadata(uint32_t slotCount, uint32_t methodCount, const uint8_t* typeMetadata)
        : slotCount_(slotCount), methodCount_(methodCount), typeMetadata_(typeMetadata)
    {
    }
    const uint8_t** positions() const
    {
        return reinterpret_cast<const uint8_t**>(reinterpret_cast<uintptr_t>(this) + sizeof(TraitsMetadata));
    }

    TraitsMetadata* base_ = nullptr;
    PoolObject* pool_ = nullptr;
    uint32_t slotCount_;
    uint32_t methodCount_;
    const uint8_t* typeMetadata_;
};

} // namespace vm
