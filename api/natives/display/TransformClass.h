#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Transform: its instances carry a TransformObject.
class TransformClass : public vm::ClassClosure {
public:
    explicit TransformClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
