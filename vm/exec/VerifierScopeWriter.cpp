#include "vm/exec/VerifierScopeWriter.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/FrameState.h"
#include "vm/exec/Opcodes.h"
#include "vm/exec/Verifier.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

#include <vector>

namespace vm {

namespace {

// The types of the state's live scope entries and how many of the last ones are with-scopes.
std::vector<Traits*> scopeTypes(FrameState* state, int32_t& withCount)
{
    std::vector<Traits*> types;
    withCount = 0;
    for (int32_t i = 0; i < state->scopeDepth; ++i) {
        FrameValue& value = state->scopeValue(i);
        types.push_back(value.traits);
        withCount = value.isWith ? withCount + 1 : 0;
    }
    return types;
}

} // namespace

void VerifierScopeWriter::corrupt()
{
    if (toplevel_)
        toplevel_->throwError(kClassVerifyError, 1107);
    verifier_->core()->throwErrorOfType(BuiltinErrorClass::VerifyError, 1107);
}

void VerifierScopeWriter::write(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type)
{
    if (opcode == OP_newactivation && type && !method_->activationScope() && !type->declaringScope()) {
        ScopeTypeList* outer = method_->declaringScope();
        gc::GC* collector = verifier_->core()->collector();
        ScopeTypeList* scope = outer ? outer->cloneWithNewTraits(type)
                                     : ScopeTypeList::create(collector, type, nullptr, nullptr, 0, 0, nullptr);
        type->setDeclaringScope(scope);
        method_->setActivationScope(scope);
    }
    CodeWriter::write(state, pc, opcode, type);
}

void VerifierScopeWriter::writeOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                                   Traits* type)
{
    VMCore* core = verifier_->core();
    gc::GC* collector = core->collector();
    ScopeTypeList* outer = method_->declaringScope();
    if (opcode == OP_newclass && type) {
        Traits* classTraits = type;
        Traits* instanceTraits = classTraits->instanceTraits();
        int32_t withCount;
        std::vector<Traits*> types = scopeTypes(state, withCount);
        ScopeTypeList* classScope = ScopeTypeList::create(collector, classTraits, outer, types.data(),
                                                          int32_t(types.size()), withCount, classTraits);
        if (state->scopeDepth == 0)
            verifier_->verifyFailed(1107);
        // A class is defined inside its base class's scope; an interface has no base class object.
        Traits* top = state->scopeValue(state->scopeDepth - 1).traits;
        Traits* base = instanceTraits ? instanceTraits->base() : nullptr;
        if (base && (!top || top->kind() != Traits::kClass || top->instanceTraits() != base))
            verifier_->verifyFailed(1107);
        ScopeTypeList* instanceScope =
            ScopeTypeList::create(collector, instanceTraits, classScope, &classTraits, 1, 0, instanceTraits);
        classTraits->resolve(true);
        if (instanceTraits)
            instanceTraits->resolve(true);
        ScopeTypeList* existing = classTraits->declaringScope();
        if (existing) {
            if (!ScopeTypeList::equals(existing, classScope) ||
                !ScopeTypeList::equals(instanceTraits->declaringScope(), instanceScope))
                corrupt();
        } else {
            classTraits->setDeclaringScope(classScope);
            if (instanceTraits)
                instanceTraits->setDeclaringScope(instanceScope);
        }
        if (verifier_->verbose())
            verifier_->writeScopeList(core->console, "class-scope", classTraits->declaringScope());
    } else if (opcode == OP_newfunction) {
        int32_t withCount;
        std::vector<Traits*> types = scopeTypes(state, withCount);
        ScopeTypeList* functionScope =
            ScopeTypeList::create(collector, type, outer, types.data(), int32_t(types.size()), withCount, nullptr);
        MethodInfo* function = method_->pool()->methodAt(operand);
        ScopeTypeList* existing = function->declaringScope();
        if (!existing) {
            function->bindToScope(true, functionScope);
        } else if (!ScopeTypeList::equals(existing, functionScope)) {
            if (function->methodId() == method_->methodId() && existing->traits() != type) {
                core->console.writeCString("ERROR in ScopeChain::create, mismatched traits ")
                    .writeTraits(type)
                    .writeChar(' ')
                    .writeTraits(existing->traits())
                    .writeCString("\n");
            }
            corrupt();
        }
        if (verifier_->verbose())
            verifier_->writeScopeList(core->console, "function-scope", functionScope);
    }
    CodeWriter::writeOp1(state, pc, opcode, operand, type);
}

} // namespace vm
