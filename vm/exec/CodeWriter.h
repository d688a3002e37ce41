#pragma once

#include <cstdint>

namespace vm {

class FrameState;
class MethodInfo;
class Traits;
class Verifier;

// One link of the chain that receives what the verifier has verified: every
// instruction with the abstract state at that moment, often in a bound form
// the verifier chose (slot access, direct call, conversion). The base passes
// every call on to the next writer; a writer must not keep the state.
class CodeWriter {
public:
    explicit CodeWriter(CodeWriter* next) : next(next) {}
    virtual ~CodeWriter() = default;
    CodeWriter(const CodeWriter&) = delete;
    CodeWriter& operator=(const CodeWriter&) = delete;

    virtual void write(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type);
    virtual void writeOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand, Traits* type);
    virtual void writeOp2(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand1,
                          uint32_t operand2, Traits* type);
    virtual void writeMethodCall(FrameState* state, const uint8_t* pc, uint32_t opcode, MethodInfo* callee,
                                 uint32_t dispatchId, uint32_t argc, Traits* returnType);
    virtual void writeNip(FrameState* state, const uint8_t* pc, uint32_t count);
    virtual void writeCheckNull(FrameState* state, uint32_t index);
    virtual void writeCoerce(FrameState* state, uint32_t index, Traits* type);
    // Two operations nothing sends; they keep their places in the interface.
    virtual void writeReserved1(FrameState* state, uint32_t value);
    virtual void writeReserved2(FrameState* state, uint32_t value);
    virtual void writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* driver);
    virtual void writeEpilogue(FrameState* state);
    virtual void writeBlockStart(FrameState* state);
    virtual void writeOpcodeVerified(FrameState* state, const uint8_t* pc, uint32_t opcode);
    virtual void writeInstructionStart(FrameState* state, const uint8_t* pc);
    // The verification failed.
    virtual void cleanup();

protected:
    CodeWriter* next;
};

// The end of every chain: discards everything.
class NullWriter : public CodeWriter {
public:
    NullWriter() : CodeWriter(nullptr) {}

    void write(FrameState*, const uint8_t*, uint32_t, Traits*) override {}
    void writeOp1(FrameState*, const uint8_t*, uint32_t, uint32_t, Traits*) override {}
    void writeOp2(FrameState*, const uint8_t*, uint32_t, uint32_t, uint32_t, Traits*) override {}
    void writeMethodCall(FrameState*, const uint8_t*, uint32_t, MethodInfo*, uint32_t, uint32_t, Traits*) override {}
    void writeNip(FrameState*, const uint8_t*, uint32_t) override {}
    void writeCheckNull(FrameState*, uint32_t) override {}
    void writeCoerce(FrameState*, uint32_t, Traits*) override {}
    void writeReserved1(FrameState*, uint32_t) override {}
    void writeReserved2(FrameState*, uint32_t) override {}
    void writePrologue(FrameState*, const uint8_t*, Verifier*) override {}
    void writeEpilogue(FrameState*) override {}
    void writeBlockStart(FrameState*) override {}
    void writeOpcodeVerified(FrameState*, const uint8_t*, uint32_t) override {}
    void writeInstructionStart(FrameState*, const uint8_t*) override {}
    void cleanup() override {}
};

} // namespace vm
