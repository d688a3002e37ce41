#pragma once

#include <cstddef>

namespace gc {
class GC;
}

namespace vm {

class Traits;

// Memory for a script object laid out as VMObject::allocate lays it out, whose destructor may run
// after the collection's pause. Only for classes whose destructors do no more than drop the
// counts the object holds and destroy its own lists and buffers, so that nothing outside the heap
// can reach a dead one before its destructor has run.
void* allocateFinalizedLazily(gc::GC* collector, size_t nativeSize, const Traits* traits);

} // namespace vm
