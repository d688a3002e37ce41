#include "vm/core/ScriptStackNode.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"

namespace vm {

ScriptStackNode::ScriptStackNode(VMCore* owner, String* frameLabel)
    : nativeCallMarker(0), scopeEnv(nullptr), method(nullptr), next(nullptr), label(frameLabel), codePosition(nullptr),
      fileName(nullptr), locals(nullptr), localTypes(nullptr), line(0), depth(0)
{
    if (label)
        link(owner);
}

void ScriptStackNode::visitValues(ValueVisitor& visitor) const
{
    if (locals && method) {
        int32_t count = method->getSignature()->localCount;
        for (int32_t i = 0; i < count; ++i) {
            Atom value = locals[i];
            if (localTypes)
                value = MethodInfo::cellAsAtom(method->pool()->core(), uint64_t(value), localTypes[i]);
            visitor.visit(value);
        }
    }
    ScopeChain* scope = scopeEnv ? static_cast<MethodEnv*>(scopeEnv)->scope() : nullptr;
    for (int32_t i = 0; scope && i < scope->size(); ++i) {
        Atom value = scope->scopeAt(i);
        if (atomKind(value) == kObjectTag && !atomIsNull(value))
            visitor.visit(value);
    }
}

} // namespace vm
