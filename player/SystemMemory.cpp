#include "player/SystemMemory.h"

#include "gc/GCHeap.h"

namespace player {

namespace {
constexpr std::size_t kLargestRequest = 4294967294u;
}

void* systemAlloc(std::size_t size, unsigned flags)
{
    if (size > kLargestRequest)
        abortObjectTooLarge();
    return gc::GCHeap::systemAlloc(size ? size : 1, flags);
}

void systemFree(void* memory)
{
    gc::GCHeap::systemFree(memory);
}

void abortObjectTooLarge()
{
    gc::GCHeap::abortObjectTooLarge();
}

void abortOutOfMemory()
{
    gc::GCHeap::abortOutOfMemory();
}

}  // namespace player
