#include "vm/concurrent/SafepointScope.h"

#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/core/VMCore.h"

namespace vm {

SafepointScope::SafepointScope(VMCore* core)
{
    Isolate* isolate = IsolateLink::isolateOf(core);
    if (!isolate)
        return;
    aggregate_.set(isolate->aggregate());
    record_.interruptWord = &core->interruptRequest;
    record_.heldInterruptWord = &core->deferredInterrupt;
    record_.owner = isolate->id();
    aggregate_->safepointManager().enter(&record_);
}

SafepointScope::~SafepointScope()
{
    if (aggregate_)
        aggregate_->safepointManager().leave(&record_);
}

} // namespace vm
