#pragma once

#include <cstdint>

namespace gc {

// The callee-saved machine registers of the calling thread, written to its stack.
struct RegisterSpill
{
    uintptr_t words[24];
};

// Called with a stack address inside the spilling frame (a zero-filled 16-byte scratch area),
// the caller's argument and the spilled registers.
using SpilledRegistersFunction = void* (*)(void* stackAddress, void* argument, RegisterSpill& spill);

// Spills the callee-saved registers into a buffer on its own frame and calls the function, so
// that a conservative scan from stackAddress to the stack base sees every register-held
// reference of the thread. glibc's setjmp mangles the saved stack and frame pointers, so the
// registers are stored explicitly.
void* callWithSpilledRegisters(SpilledRegistersFunction function, void* argument);

} // namespace gc
