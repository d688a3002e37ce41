#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstddef>
#include <new>
#include <utility>

namespace gc {
class GC;
}

namespace vm {

// Memory in the collector of the vtable's core for a native object of nativeSize bytes, laid out
// by the vtable's traits.
void* allocateNative(VTable* vtable, size_t nativeSize);

// Memory for a script object laid out as VMObject::allocate lays it out, whose destructor may run
// after the collection's pause. Only for classes whose destructors do no more than drop the
// counts the object holds and destroy its own lists and buffers, so that nothing outside the heap
// can reach a dead one before its destructor has run.
void* allocateFinalizedLazily(gc::GC* collector, size_t nativeSize, const Traits* traits);
// As allocateFinalizedLazily, with areaBytes more at areaOffset (past the slots, 8-byte aligned) when
// the whole is still a small object; otherwise areaOffset is 0 and nothing is added.
void* allocateFinalizedLazilyWithArea(gc::GC* collector, size_t nativeSize, const Traits* traits,
                                      uint32_t areaBytes, uint32_t& areaOffset);

// A native script object of class Object: its class's instance vtable, the class's prototype as
// delegate, then any constructor arguments of its own.
template <typename Object, typename... Extra>
Object* allocateInstance(ClassClosure* classObject, Extra&&... extra)
{
    VTable* vtable = classObject->instanceVTable();
    return ::new (allocateNative(vtable, sizeof(Object)))
        Object(vtable, classObject->prototype(), std::forward<Extra>(extra)...);
}

// The class object of a native class, of type Class, on its class vtable.
template <typename Class, typename... Extra>
Class* allocateClass(VTable* classVTable, Extra&&... extra)
{
    return ::new (allocateNative(classVTable, sizeof(Class))) Class(classVTable, std::forward<Extra>(extra)...);
}

} // namespace vm
