#pragma once

#include <cstdint>

namespace gc {

// The monotonic tick counter of the platform (Mach absolute time units).
uint64_t platformGetTicks();
// The ticks that bound a slice of the collector's work: they pass while the thread works, also
// on a clock that moves only when stepped.
uint64_t platformWorkTicks();
// Ticks per second from the time base, computed once and cached.
uint64_t platformTicksPerSecond();
uint64_t millisToTicks(double millis);
// The page size the platform layer keeps (4096 once initialised).
uint32_t platformPageSize();
// Sets the page size and primes the ticks cache; runs once before main.
void platformInitialize();

} // namespace gc
