#pragma once

#include "vm/exec/CodeWriter.h"

namespace vm {

class DefaultExecutionManager;
class PoolObject;

// Passes everything on; in verify-all mode it queues the activations, classes and functions a
// method creates, so that they are verified ahead of their first call too.
class VerifyAllWriter : public CodeWriter {
public:
    // pool: the block of the method being verified, whose functions newfunction names.
    VerifyAllWriter(DefaultExecutionManager* manager, PoolObject* pool, CodeWriter* next)
        : CodeWriter(next), manager_(manager), pool_(pool)
    {
    }

    void write(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) override;
    void writeOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand, Traits* type) override;

private:
    DefaultExecutionManager* manager_;
    PoolObject* pool_;
};

} // namespace vm
