#pragma once

#include <cstdint>

namespace platform {

// Sleeping, yielding, processor count, CPU time and the runtime's clocks. Every reading comes
// from the host clock; times given as timeMs are milliseconds since 1970-01-01 UTC.
void platformSleepMs(uint32_t ms);
void platformYield();
// hw.ncpu, at least 1, read once.
unsigned getCpuCount();
// The process's user and system time in seconds, divided by the processor count.
double getNormalizedProcessCpuTime();
double getWallClockMs();
// Fixes the origin of getTickMs; later calls keep the first origin.
void initTickClock();
// Milliseconds since initTickClock, wrapping below 2^31.
int32_t getTickMs();
uint64_t getMediaTimeMicros();
// Sixtieths of a second of Mach absolute time.
uint32_t getTickCount60();
double getMachTimebaseScale();
double getStandardTimeZoneOffsetMs(double timeMs);
double getDaylightSavingOffsetMs(double timeMs);

} // namespace platform
