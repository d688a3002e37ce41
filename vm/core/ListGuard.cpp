#include "vm/core/ListGuard.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

namespace vm {

void listGuardMismatch()
{
    gc::platformLogPrint("List length guard mismatch: memory corruption detected\n");
    gc::GCHeap::abortOutOfMemory();
}

void listTooLarge()
{
    gc::GCHeap::abortObjectTooLarge();
}

uint32_t grownCapacity(uint32_t current, uint32_t extra)
{
    uint64_t required = uint64_t(current) + extra;
    if (required > 0xFFFFFFFFu)
        required = 0xFFFFFFFFu;
    uint64_t grown = required + required / 4;
    if (grown > 0xFFFFFFFFu)
        listTooLarge();
    return uint32_t(grown);
}

} // namespace vm
