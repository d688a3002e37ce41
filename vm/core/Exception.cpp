#include "vm/core/Exception.h"

#include "vm/core/AtomBarriers.h"
#include "vm/core/StackTrace.h"
#include "vm/core/VMCore.h"

#include "gc/GC.h"

namespace vm {

Exception* Exception::create(VMCore* core, Atom value)
{
    gc::GC* collector = core->collector();
    auto* exception = new (collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced) Exception();
    atomInitBarrierRC(collector, exception, &exception->value, value);
    gc::GC::writeBarrier(collector, exception, &exception->stackTrace, core->newStackTrace());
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
