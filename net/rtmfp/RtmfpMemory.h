#pragma once

#include <cstddef>

namespace net {

// The four allocation hooks the application hands the transport library; every block the library
// allocates goes through them. The defaults are the C library's.
struct RtmfpAllocationHooks {
    void* (*allocate)(size_t bytes);
    void* (*allocateZeroed)(size_t count, size_t bytes);
    void* (*resize)(void* block, size_t bytes);
    void (*free)(void* block);
};

// Replaces the hooks; null members keep the C library's. Call before the library allocates.
void rtmfpSetAllocationHooks(const RtmfpAllocationHooks& hooks);
const RtmfpAllocationHooks& rtmfpAllocationHooks();

void* rtmfpAllocate(size_t bytes);
void* rtmfpAllocateZeroed(size_t bytes);
void* rtmfpResize(void* block, size_t bytes);
void rtmfpFree(void* block);

// Overwrites count bytes with zeros in a way the optimiser keeps (keys, schedules, limbs).
void rtmfpWipe(void* bytes, size_t count);

// Compares count bytes in time independent of where they differ (MACs, digests, cookies).
bool rtmfpBytesEqual(const void* a, const void* b, size_t count);

} // namespace net
