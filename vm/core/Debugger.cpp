#include "vm/core/Debugger.h"

#include "vm/core/ScriptStackNode.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"

namespace vm {

void Debugger::debugMethod(MethodEnv* env)
{
    MethodInfo* method = env->method();
    traceMethod(method);
    // A native without a compiled body has no lines to step through.
    if (method->isNative() && !(method->flags() & MethodInfo::kCompiledBody))
        return;
    methodEntered(env);
}

void Debugger::debugLine(int32_t line)
{
    ScriptStackNode* node = core_ ? core_->scriptStackHead : nullptr;
    if (!node)
        return;
    int32_t previous = node->line;
    node->line = line;
    if (previous == line && previous != -1)
        return;
    lineReached(node, line, previous == -1);
}

void Debugger::debugFile(String* name)
{
    if (ScriptStackNode* node = core_ ? core_->scriptStackHead : nullptr)
        node->fileName = name;
}

void Debugger::traceMethod(MethodInfo*) {}

void Debugger::methodEntered(MethodEnv*) {}

void Debugger::lineReached(ScriptStackNode*, int32_t, bool) {}

} // namespace vm
