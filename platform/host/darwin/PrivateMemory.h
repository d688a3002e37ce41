#pragma once

#include <cstdint>

namespace platform::darwin {

// The task's private resident bytes, as the region top-info query sums them on Darwin:
// Private_Clean + Private_Dirty of /proc/self/smaps_rollup. 0 when the file cannot be read.
uint64_t privateResidentBytes();

// Tests point the query at a file of their own (null restores /proc/self/smaps_rollup).
void setPrivateMemorySource(const char* path);

} // namespace platform::darwin
