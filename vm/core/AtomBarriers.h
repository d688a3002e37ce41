#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace gc {
class GC;
}

namespace vm {

// Stores of atoms into counted places: the counted kinds (object, string,
// namespace) keep their reference counts, and a store of any pointer kind
// into a container already marked by incremental marking re-queues it.
void atomWriteBarrierRC(gc::GC* collector, const void* container, Atom* place, Atom value);
// For a place that holds nothing counted yet.
void atomInitBarrierRC(gc::GC* collector, const void* container, Atom* place, Atom value);
void atomClearRC(Atom* place);
void atomClearRange(Atom* places, uint32_t count);
// As atomClearRange, leaving the null atom 1 in each place.
void atomClearRangeRC(Atom* places, uint32_t count);

} // namespace vm
