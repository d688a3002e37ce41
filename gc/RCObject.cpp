#include "gc/RCObject.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/ZeroCountTable.h"

namespace gc {

void RCObject::reportToProfiler() { GC::collectorOf(this)->allocationProfiler()->reportNewObject(this); }

RCObject::~RCObject()
{
    if (composite_ & kInTableBit)
        removeFromZeroCountTable();
    // A destroyed object keeps its memory until the sweep, and destructors that run after the
    // pause may still drop counts on it: the zero word is what tells them it is no longer
    // counted. A plain store here is one the compiler may drop, as the object's lifetime ends.
    __atomic_store_n(&composite_, 0u, __ATOMIC_RELAXED);
}

} // namespace gc
