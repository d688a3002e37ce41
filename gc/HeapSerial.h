#pragma once

#include <cstdint>

namespace gc {

// The number of heaps this process has created so far: the current heap's serial number. Memory
// made on one heap never outlives it, so a holder of such memory compares the serial it noted.
uint64_t heapSerial();

} // namespace gc
