#pragma once

#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/VTable.h"

#include <new>

namespace api {

// The class object of a text engine class whose instances are the native type Object.
template <class Object>
class TextEngineClass : public vm::ClassClosure {
public:
    explicit TextEngineClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance) { createDefaultPrototype(); }

    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure*)
    {
        void* memory = allocate(classVTable->core()->collector(), sizeof(TextEngineClass), classVTable->traits());
        return ::new (memory) TextEngineClass(classVTable);
    }

    static vm::VMObject* createInstance(vm::ClassClosure* classObject)
    {
        vm::VTable* vtable = classObject->instanceVTable();
        void* memory = vm::VMObject::allocate(vtable->core()->collector(), sizeof(Object), vtable->traits());
        return ::new (memory) Object(vtable, classObject->prototype());
    }
};

} // namespace api
