#include "fonts/core/EngineAllocator.h"

#include <cstring>

namespace fonts {

uint32_t queryEngineFeature(EngineAllocator* allocator, uint32_t feature)
{
    return allocator->queryFeature ? allocator->queryFeature(allocator, feature) : 0;
}

void* allocateZeroed(EngineAllocator* allocator, size_t size)
{
    void* block = allocator->allocate(allocator, size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

} // namespace fonts
