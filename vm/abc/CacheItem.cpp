#include "vm/abc/CacheItem.h"

namespace vm {

bool CacheItem::gcTrace(gc::GC* collector, size_t)
{
    collector->traceGCPointer(cacheLink);
    return false;
}

} // namespace vm
