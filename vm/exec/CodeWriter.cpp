#include "vm/exec/CodeWriter.h"

namespace vm {

void CodeWriter::write(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type)
{
    next->write(state, pc, opcode, type);
}

void CodeWriter::writeOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand, Traits* type)
{
    next->writeOp1(state, pc, opcode, operand, type);
}

void CodeWriter::writeOp2(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand1,
                          uint32_t operand2, Traits* type)
{
    next->writeOp2(state, pc, opcode, operand1, operand2, type);
}

void CodeWriter::writeMethodCall(FrameState* state, const uint8_t* pc, uint32_t opcode, MethodInfo* callee,
                                 uint32_t dispatchId, uint32_t argc, Traits* returnType)
{
    next->writeMethodCall(state, pc, opcode, callee, dispatchId, argc, returnType);
}

void CodeWriter::writeNip(FrameState* state, const uint8_t* pc, uint32_t count)
{
    next->writeNip(state, pc, count);
}

void CodeWriter::writeCheckNull(FrameState* state, uint32_t index)
{
    next->writeCheckNull(state, index);
}

void CodeWriter::writeCoerce(FrameState* state, uint32_t index, Traits* type)
{
    next->writeCoerce(state, index, type);
}

void CodeWriter::writeReserved1(FrameState* state, uint32_t value)
{
    next->writeReserved1(state, value);
}

void CodeWriter::writeReserved2(FrameState* state, uint32_t value)
{
    next->writeReserved2(state, value);
}

void CodeWriter::writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* driver)
{
    next->writePrologue(state, codeStart, driver);
}

void CodeWriter::writeEpilogue(FrameState* state)
{
    next->writeEpilogue(state);
}

void CodeWriter::writeBlockStart(FrameState* state)
{
    next->writeBlockStart(state);
}

void CodeWriter::writeOpcodeVerified(FrameState* state, const uint8_t* pc, uint32_t opcode)
{
    next->writeOpcodeVerified(state, pc, opcode);
}

void CodeWriter::writeInstructionStart(FrameState* state, const uint8_t* pc)
{
    next->writeInstructionStart(state, pc);
}

void CodeWriter::cleanup()
{
    next->cleanup();
}

} // namespace vm
