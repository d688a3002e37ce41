#pragma once

#include "gc/ProcessCookie.h"

#include <cstdint>

namespace vm {

// The lists' length guard: every storage keeps its length XOR the process
// cookie, and every list operation compares the two copies first.
inline uint32_t listCookie()
{
    return gc::currentProcessCookie();
}
// A mismatch means the header or the storage was overwritten: it is memory
// corruption, reported as such before the heap's abort.
[[noreturn]] void listGuardMismatch();
[[noreturn]] void listTooLarge();

constexpr uint32_t kMaxListLength = (1u << 27) - 1;
constexpr uint32_t kMinListCapacity = 4;

// r + r / 4 for r = current + extra (saturating), or the too-large abort.
uint32_t grownCapacity(uint32_t current, uint32_t extra);

} // namespace vm
