#include "net/rtmfp/RtmfpMemory.h"

#include <cstdlib>
#include <cstring>

namespace net {

namespace {

RtmfpAllocationHooks activeHooks{std::malloc, std::calloc, std::realloc, std::free};

} // namespace

void rtmfpSetAllocationHooks(const RtmfpAllocationHooks& hooks)
{
    activeHooks.allocate = hooks.allocate ? hooks.allocate : std::malloc;
    activeHooks.allocateZeroed = hooks.allocateZeroed ? hooks.allocateZeroed : std::calloc;
    activeHooks.resize = hooks.resize ? hooks.resize : std::realloc;
    activeHooks.free = hooks.free ? hooks.free : std::free;
}

const RtmfpAllocationHooks& rtmfpAllocationHooks() { return activeHooks; }

void* rtmfpAllocate(size_t bytes) { return activeHooks.allocate(bytes ? bytes : 1); }
void* rtmfpAllocateZeroed(size_t bytes) { return activeHooks.allocateZeroed(1, bytes ? bytes : 1); }
void* rtmfpResize(void* block, size_t bytes) { return activeHooks.resize(block, bytes ? bytes : 1); }

void rtmfpFree(void* block)
{
    if (block)
        activeHooks.free(block);
}

void rtmfpWipe(void* bytes, size_t count)
{
    // Unlike memset, never dropped as a store to memory that is not read again.
    if (count)
        explicit_bzero(bytes, count);
}

bool rtmfpBytesEqual(const void* a, const void* b, size_t count)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    unsigned char difference = 0;
    for (size_t i = 0; i < count; ++i)
        difference |= x[i] ^ y[i];
    return difference == 0;
}

} // namespace net
