#pragma once

#include "vm/exec/CodeWriter.h"

namespace vm {

class Toplevel;

// The verifier's own writer for the verify pass: records the scope type lists
// of the activations, classes and functions the method creates, so that their
// methods can be verified and bound early in turn.
class VerifierScopeWriter : public CodeWriter {
public:
    VerifierScopeWriter(CodeWriter* next, MethodInfo* method, Toplevel* toplevel, Verifier* verifier)
        : CodeWriter(next), method_(method), toplevel_(toplevel), verifier_(verifier)
    {
    }

    void write(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) override;
    void writeOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand, Traits* type) override;

private:
    [[noreturn]] void corrupt();

    MethodInfo* method_;
    Toplevel* toplevel_;
    Verifier* verifier_;
};

} // namespace vm
