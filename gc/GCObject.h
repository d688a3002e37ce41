#pragma once

#include "gc/GC.h"

#include <cstddef>

namespace gc {

// Base of collected objects without a virtual table: scanned conservatively, never finalized.
class GCObject
{
public:
    static void* operator new(size_t size, GC* collector, int flags = GC::kContainsPointers)
    {
        return collector->alloc(size, flags);
    }
    static void operator delete(void* object) { GC::freeObject(object); }
    static void operator delete(void* object, GC*, int) { GC::freeObject(object); }

    GC* collector() const { return GC::collectorOf(this); }
};

} // namespace gc
