#include "vm/core/Exception.h"

#include "vm/core/AtomBarriers.h"
#include "vm/core/StackTrace.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ErrorObject.h"
#include "vm/types/CoreTypes.h"

#include "gc/GC.h"

namespace vm {

namespace {
// An error keeps the trace of where it was made; any other value takes the trace of the throw.
StackTrace* traceOf(VMCore* core, Atom value)
{
    CoreTypes* types = core->types;
    Traits* errorType = types ? types->builtin(kBuiltinError) : nullptr;
    bool isError =
        errorType && atomKind(value) == kObjectTag && !atomIsNull(value) && core->atomIsType(value, errorType);
    return isError ? static_cast<ErrorObject*>(atomPointer(value))->stackTrace() : core->newStackTrace();
}
} // namespace

Exception* Exception::create(VMCore* core, Atom value)
{
    gc::GC* collector = core->collector();
    auto* exception = new (collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced) Exception();
    atomInitBarrierRC(collector, exception, &exception->value, value);
    gc::GC::writeBarrier(collector, exception, &exception->stackTrace, traceOf(core, value));
    return exception;
}

Exception::~Exception()
{
    atomClearRC(&value);
    stackTrace = nullptr;
}

bool Exception::gcTrace(gc::GC* collector, size_t)
{
    collector->markTaggedValue(value);
    collector->traceGCPointer(stackTrace);
    return false;
}

} // namespace vm
