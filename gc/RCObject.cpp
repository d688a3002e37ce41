#include "gc/RCObject.h"

#include "gc/DiagnosticsHooks.h"

namespace gc {

void RCObject::reportToProfiler() { GC::collectorOf(this)->allocationProfiler()->reportNewObject(this); }

} // namespace gc
