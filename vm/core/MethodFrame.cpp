#include "vm/core/MethodFrame.h"

#include "vm/core/VMCore.h"

namespace vm {

void MethodFrame::enter(VMCore* core, MethodEnv* env)
{
    envWord = reinterpret_cast<uintptr_t>(env);
    previous = core->methodFrameChain;
    core->methodFrameChain = this;
}

void MethodFrame::enter(VMCore* core, CodeContext* context)
{
    envWord = reinterpret_cast<uintptr_t>(context) | kCodeContextBit;
    previous = core->methodFrameChain;
    core->methodFrameChain = this;
}

void MethodFrame::exit(VMCore* core)
{
    core->methodFrameChain = previous;
}

} // namespace vm
