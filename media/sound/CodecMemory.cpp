#include "media/sound/CodecMemory.h"

#include "gc/GCHeap.h"
#include "gc/ManualAllocator.h"
#include "vm/objects/MathUtils.h"

#include <cstdint>

namespace media {

namespace {

constexpr uint32_t kMayFail = gc::ManualAllocator::kCanFail;

void* allocateWith(size_t size, uint32_t flags)
{
    gc::GCHeap* heap = gc::GCHeap::instance();
    return heap ? heap->manualAllocator().alloc(size ? size : 1, flags | kMayFail) : nullptr;
}

} // namespace

void* codecAllocate(size_t size)
{
    return allocateWith(size, 0);
}

void* codecAllocateZeroed(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size)
        return nullptr;
    return allocateWith(count * size, gc::ManualAllocator::kZero);
}

void* codecReallocate(void* block, size_t size)
{
    gc::GCHeap* heap = gc::GCHeap::instance();
    return heap ? heap->manualAllocator().realloc(block, size ? size : 1, kMayFail) : nullptr;
}

void codecFree(void* block)
{
    // Without a heap its blocks are gone with it.
    if (gc::GCHeap* heap = gc::GCHeap::instance())
        heap->manualAllocator().free(block);
}

double codecPow(double x, double y)
{
    return vm::ecmaPow(x, y);
}

} // namespace media
