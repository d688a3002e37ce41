#pragma once

#include "gc/GC.h"

#include <cstddef>

namespace gc {

// Base of collected objects whose destructor runs when they die. Classes that report their
// pointers through gcTrace are allocated with GC::kExactlyTraced as well.
class GCFinalizedObject
{
public:
    virtual ~GCFinalizedObject() = default;
    // The tracer of an exactly traced class; true means more work remains at cursor + 1.
    virtual bool gcTrace(GC* collector, size_t cursor);

    static void* operator new(size_t size, GC* collector, int flags = GC::kContainsPointers)
    {
        return collector->alloc(size, flags | GC::kFinalize);
    }
    static void operator delete(void* object) { GC::freeObject(object); }
    static void operator delete(void* object, GC*, int) { GC::freeObject(object); }

    GC* collector() const { return GC::collectorOf(this); }
};

} // namespace gc
