#include "gc/RCObject.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/ZeroCountTable.h"

namespace gc {

RCObject::RCObject() : composite_(1)
{
    GC* owner = GC::collectorOf(this);
    owner->zeroCountTable().add(this);
    if (AllocationProfiler* profiler = owner->allocationProfiler())
        profiler->reportNewObject(this);
}

RCObject::~RCObject()
{
    if (composite_ & kInTableBit)
        removeFromZeroCountTable();
    composite_ = 0;
}

void RCObject::clearSlot(uintptr_t* slot)
{
    uintptr_t value = *slot;
    if (value >= 8)
        reinterpret_cast<RCObject*>(value & ~uintptr_t(7))->decrementRef();
    *slot = 0;
}

void RCObject::enterZeroCountTable() { GC::collectorOf(this)->zeroCountTable().add(this); }

void RCObject::removeFromZeroCountTable() { GC::collectorOf(this)->zeroCountTable().remove(this); }

} // namespace gc
