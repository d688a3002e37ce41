#pragma once

#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NativeAllocation.h"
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
        return vm::allocateClass<TextEngineClass>(classVTable);
    }

    static vm::VMObject* createInstance(vm::ClassClosure* classObject)
    {
        return vm::allocateInstance<Object>(classObject);
    }
};

} // namespace api
