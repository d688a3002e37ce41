#include "vm/exec/VerifyAllWriter.h"

#include "vm/abc/PoolObject.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/exec/Opcodes.h"
#include "vm/types/Traits.h"

namespace vm {

void VerifyAllWriter::write(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type)
{
    if (opcode == OP_newactivation && type)
        manager_->enqueueTraits(type);
    CodeWriter::write(state, pc, opcode, type);
}

void VerifyAllWriter::writeOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                               Traits* type)
{
    if (opcode == OP_newclass && type) {
        manager_->enqueueTraits(type);
        manager_->enqueueTraits(type->instanceTraits());
    } else if (opcode == OP_newfunction) {
        manager_->enqueueMethod(pool_->methodAt(operand));
        manager_->enqueueTraits(type);
    }
    CodeWriter::writeOp1(state, pc, opcode, operand, type);
}

} // namespace vm
