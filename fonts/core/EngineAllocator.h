#pragma once

#include <cstddef>
#include <cstdint>

namespace fonts {

// Everything the engine allocates goes through this record, so a host may embed it in an object of
// its own and recover that object from the first argument.
struct EngineAllocator
{
    void* (*allocate)(EngineAllocator* allocator, size_t size);
    // Null on failure; the old block then stays valid and owned by the caller.
    void* (*reallocate)(EngineAllocator* allocator, void* block, size_t size);
    void (*free)(EngineAllocator* allocator, void* block);
    // May be null: every feature then reads as 0.
    uint32_t (*queryFeature)(EngineAllocator* allocator, uint32_t feature);
};

uint32_t queryEngineFeature(EngineAllocator* allocator, uint32_t feature);

// Allocates a zeroed T; null when the allocator refuses.
void* allocateZeroed(EngineAllocator* allocator, size_t size);

template <typename T>
T* allocateRecord(EngineAllocator* allocator)
{
    return static_cast<T*>(allocateZeroed(allocator, sizeof(T)));
}

} // namespace fonts
