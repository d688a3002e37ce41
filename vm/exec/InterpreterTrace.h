#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class MethodInfo;
class VMCore;

// The per-instruction trace of the interpreter under the "interp" verbose
// word: the frame's locals, live scope entries and operand stack as they
// are before the instruction, then the instruction.
struct InterpreterTrace {
    // frame begins with the locals (localCount of them); the scope entries
    // follow (scopeCapacity of them, scopeDepth live); then the operand stack
    // up to sp, the top.
    static void traceInstruction(VMCore* core, MethodInfo* method, const uint8_t* codeStart, const uint8_t* pc,
                                 const Atom* frame, const Atom* sp, int32_t localCount, int32_t scopeDepth,
                                 int32_t scopeCapacity);
};

} // namespace vm
