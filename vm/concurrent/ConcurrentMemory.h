#pragma once

#include <cstdint>

namespace vm {

class VMObject;

// The intrinsics of quillet.intrinsics.memory; the receiver is the global
// object of the calling script.
class ConcurrentMemory {
public:
    // Compare-and-swap of an aligned word of the caller's domain memory with
    // a full barrier; answers expected when it swapped, else the word read.
    // RangeError 1506 for an unaligned or out-of-range address.
    static int32_t casi32(VMObject* receiver, int32_t address, int32_t expected, int32_t next);
    static void mfence(VMObject* receiver);
};

} // namespace vm
