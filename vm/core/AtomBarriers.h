#pragma once

#include "vm/core/Atom.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

#include <cstdint>

namespace vm {

// Stores of atoms into counted places: the counted kinds (object, string,
// namespace) keep their reference counts, and a store of any pointer kind
// into a container already marked by incremental marking re-queues it.
void atomCountedStoreRC(gc::GC* collector, const void* container, Atom* place, Atom value);

// Outside marking no container needs re-queueing, so the counting is all
// there is to a store and it stays inline.
inline void atomWriteBarrierRC(gc::GC* collector, const void* container, Atom* place, Atom value)
{
    if (collector->marking()) {
        atomCountedStoreRC(collector, container, place, value);
        return;
    }
    Atom old = *place;
    if (atomIsCounted(old))
        static_cast<gc::RCObject*>(atomPointer(old))->decrementRef();
    if (atomIsCounted(value))
        static_cast<gc::RCObject*>(atomPointer(value))->incrementRef();
    *place = value;
}
// For a place that holds nothing counted yet.
void atomInitBarrierRC(gc::GC* collector, const void* container, Atom* place, Atom value);
void atomClearRC(Atom* place);
void atomClearRange(Atom* places, uint32_t count);
// As atomClearRange for the key and value pairs of a small table of names: its keys are names many
// objects share, mostly in the cache and often sticky, so only the values wait for a reap's drops.
void atomClearEntries(Atom* entries, uint32_t count);
// As atomClearRange, leaving the null atom 1 in each place.
void atomClearRangeRC(Atom* places, uint32_t count);

} // namespace vm
