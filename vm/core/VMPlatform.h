#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {

// Wall-clock milliseconds since 1970, whole, as a double.
double platformDateMillis();
int64_t platformTimeMillis();
// Standard (non-DST) offset of the local zone from UTC, in milliseconds.
double platformLocalTimeOffset();
// 3600000 when daylight saving is in effect at the time, else 0.
double platformDaylightSavingOffset(double timeMillis);
// Monotonic tick counter (nanoseconds on this platform).
uint64_t platformGetTicks();

using ConsolePrintHook = void (*)(const char* text);
void setConsolePrintHook(ConsolePrintHook hook);
void vmConsoleWrite(const char* text);
const char* vmGetEnv(const char* name);

void* platformAlloc(size_t size);
void platformFree(void* pointer);

} // namespace vm
