#include "gc/GCFinalizedObject.h"

namespace gc {

bool GCFinalizedObject::gcTrace(GC*, size_t) { return false; }

} // namespace gc
