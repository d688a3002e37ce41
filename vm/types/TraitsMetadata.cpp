#include "vm/types/TraitsMetadata.h"

#include "gc/GC.h"

namespace vm {

TraitsMetadata* TraitsMetadata::create(gc::GC* collector, TraitsMetadata* base, PoolObject* pool, uint32_t slotCount,
                                       uint32_t methodCount, const uint8_t* typeMetadata)
{
    size_t extra = sizeof(const uint8_t*) * (size_t(slotCount) + methodCount);
    // Held weakly by its traits, and nothing to release when it dies.
    void* memory = collector->allocWithExtra(sizeof(TraitsMetadata), extra,
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalizeLazily);
    auto* metadata = ::new (memory) TraitsMetadata(slotCount, methodCount, typeMetadata);
    gc::GC::writeBarrier(collector, metadata, &metadata->base_, base);
    gc::GC::writeBarrier(collector, metadata, &metadata->pool_, pool);
    return metadata;
}

const uint8_t* TraitsMetadata::slotMetadata(uint32_t slot, PoolObject** pool) const
{
    for (const TraitsMetadata* level = this; level && slot < level->slotCount_; level = level->base_) {
        if (const uint8_t* position = level->positions()[slot]) {
            *pool = level->pool_;
            return position;
        }
    }
    *pool = nullptr;
    return nullptr;
}

const uint8_t* TraitsMetadata::methodMetadata(uint32_t dispatchId, PoolObject** pool) const
{
    for (const TraitsMetadata* level = this; level && dispatchId < level->methodCount_; level = level->base_) {
        if (const uint8_t* position = level->positions()[level->slotCount_ + dispatchId]) {
            *pool = level->pool_;
            return position;
        }
    }
    *pool = nullptr;
    return nullptr;
}

} // namespace vm
