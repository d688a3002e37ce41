#include "vm/core/ScriptStackNode.h"

#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"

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

} // namespace vm
