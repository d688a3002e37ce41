#include "vm/core/ScriptStackNode.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"

namespace vm {

ScriptStackNode::ScriptStackNode(VMCore* core, String* label)
    : label(label)
{
    if (label)
        link(core);
}

ScriptStackNode::~ScriptStackNode()
{
    unlink();
}

void ScriptStackNode::initForMethod(MethodInfo* newMethod)
{
    unlink();
    nativeCallMarker = 0;
    scopeEnv = nullptr;
    method = newMethod;
    next = nullptr;
    label = nullptr;
    codePosition = nullptr;
    fileName = nullptr;
    locals = nullptr;
    localTypes = nullptr;
    line = 0;
    depth = 0;
}

void ScriptStackNode::initForEnv(MethodEnv* env, Atom* frameLocals, const uint8_t* frameLocalTypes,
                                 const int32_t* position)
{
    initForMethod(env->method());
    scopeEnv = env;
    locals = frameLocals;
    localTypes = frameLocalTypes;
    codePosition = position;
    link(env->core());
}

void ScriptStackNode::link(VMCore* owner)
{
    owner->takeDueSamples();
    core = owner;
    next = owner->scriptStackHead;
    depth = next ? next->depth + 1 : 1;
    owner->scriptStackHead = this;
}

bool ScriptStackNode::unlink()
{
    if (!core)
        return false;
    core->takeDueSamples();
    core->scriptStackHead = next;
    core = nullptr;
    return true;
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
