#pragma once

#include <cstdint>

namespace platform::darwin {

// host_statistics with HOST_VM_INFO as far as the runtime reads it: free pages and the page size,
// from /proc/meminfo's MemAvailable. False when it cannot be read.
bool hostFreePages(uint64_t& freePages, uint64_t& pageSize);

// Tests set the free byte count; a negative value goes back to the system's.
void setHostFreeBytes(int64_t bytes);

} // namespace platform::darwin
