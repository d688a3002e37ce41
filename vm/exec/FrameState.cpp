#include "vm/exec/FrameState.h"

#include <cstring>

namespace vm {

FrameState::FrameState(MethodInfo* method, int32_t localCount, int32_t scopeLimit, int32_t maxStack)
    : method(method), frameSize(localCount + scopeLimit + maxStack), scopeBase(localCount),
      stackBase(localCount + scopeLimit)
{
    if (frameSize > 0)
        values = new FrameValue[size_t(frameSize)]();
}

FrameState::~FrameState()
{
    delete[] values;
}

void FrameState::copyFrom(const FrameState* other)
{
    scopeDepth = other->scopeDepth;
    stackDepth = other->stackDepth;
    withBase = other->withBase;
    targetOfBackwardsBranch = other->targetOfBackwardsBranch;
    targetOfExceptionBranch = other->targetOfExceptionBranch;
    if (frameSize > 0)
        std::memcpy(values, other->values, size_t(frameSize) * sizeof(FrameValue));
}

void FrameState::setType(int32_t i, Traits* traits, bool notNull, bool isWith)
{
    values[i].traits = traits;
    values[i].notNull = notNull;
    values[i].isWith = isWith;
}

void FrameState::push(Traits* traits, bool notNull)
{
    setType(stackBase + stackDepth++, traits, notNull);
}

void FrameState::push(const FrameValue& value)
{
    values[stackBase + stackDepth++] = value;
}

} // namespace vm
