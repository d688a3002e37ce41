#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstddef>
#include <new>
#include <utility>

namespace vm {

// allocateNative for a class whose destructor may run after the collection's pause (see
// allocateFinalizedLazily). A destructor that unregisters the object from player state, stops
// outside work or reads other collected objects keeps its class in the pause.
void* allocateNativeFinalizedLazily(VTable* vtable, size_t nativeSize);

// allocateInstance for such a class.
template <typename Object, typename... Extra>
Object* allocateLazilyFinalizedInstance(ClassClosure* classObject, Extra&&... extra)
{
    VTable* vtable = classObject->instanceVTable();
    return ::new (allocateNativeFinalizedLazily(vtable, sizeof(Object)))
        Object(vtable, classObject->prototype(), std::forward<Extra>(extra)...);
}

} // namespace vm
