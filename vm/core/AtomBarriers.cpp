#include "vm/core/AtomBarriers.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

namespace vm {

namespace {
gc::RCObject* countedObject(Atom atom)
{
    return atomIsCounted(atom) ? static_cast<gc::RCObject*>(atomPointer(atom)) : nullptr;
}

void markingBarrier(gc::GC* collector, const void* container, Atom value)
{
    if (atomHoldsPointer(value) && collector->marking() && gc::GC::isMarked(container))
        collector->pushBarrier(container);
}

// The one edge a store into an empty place adds is to the new value: marking the value keeps a
// marked container's reach marked, where queuing the container would trace all of it once more (a
// long list that grows while marking runs was traced again from its start in every increment).
// During the sweep a marked container needs nothing, as for the other stores.
void initMarkingBarrier(gc::GC* collector, const void* container, Atom value)
{
    if (atomHoldsPointer(value) && collector->marking() && !collector->sweeping() && gc::GC::isMarked(container))
        collector->traceGCPointer(atomPointer(value));
}
} // namespace

void atomCountedStoreRC(gc::GC* collector, const void* container, Atom* place, Atom value)
{
    if (gc::RCObject* old = countedObject(*place))
        old->decrementRef();
    if (gc::RCObject* fresh = countedObject(value))
        fresh->incrementRef();
    markingBarrier(collector, container, value);
    *place = value;
}

void atomInitBarrierRC(gc::GC* collector, const void* container, Atom* place, Atom value)
{
    if (gc::RCObject* fresh = countedObject(value))
        fresh->incrementRef();
    initMarkingBarrier(collector, container, value);
    *place = value;
}

void atomClearRC(Atom* place)
{
    if (gc::RCObject* old = countedObject(*place))
        old->decrementRef();
    *place = 0;
}

void atomClearRange(Atom* places, uint32_t count)
{
    // The values of a dying container are rarely in the cache. A reap lowers their counts a few
    // drops later, fetching them first (dropRef).
    if (gc::ZeroCountTable::DelayedDrops* drops = gc::ZeroCountTable::delayedDrops()) {
        for (uint32_t i = 0; i < count; ++i) {
            if (gc::RCObject* old = countedObject(places[i]))
                old->dropRef(*drops);
            places[i] = 0;
        }
        return;
    }
    // Elsewhere all their counts are fetched before the first is lowered, so the misses overlap.
    // The next line too: a value that dies with its container is destroyed soon after, and
    // containers keep their fields and entries there.
    for (uint32_t i = 0; i < count; ++i) {
        if (atomIsCounted(places[i])) {
            __builtin_prefetch(atomPointer(places[i]), 1);
            __builtin_prefetch(static_cast<const char*>(atomPointer(places[i])) + 64, 1);
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        atomClearRC(&places[i]);
}

void atomClearEntries(Atom* entries, uint32_t count)
{
    gc::ZeroCountTable::DelayedDrops* drops = gc::ZeroCountTable::delayedDrops();
    if (!drops) {
        atomClearRange(entries, count);
        return;
    }
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        if (gc::RCObject* key = countedObject(entries[i]))
            key->decrementRef();
        if (gc::RCObject* value = countedObject(entries[i + 1]))
            value->dropRef(*drops);
        entries[i] = entries[i + 1] = 0;
    }
}

void atomClearRangeRC(Atom* places, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        atomClearRC(&places[i]);
        places[i] = kNullObjectAtom;
    }
}

} // namespace vm
