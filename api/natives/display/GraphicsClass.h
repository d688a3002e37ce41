#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Graphics: its instances carry a GraphicsObject.
class GraphicsClass : public vm::ClassClosure {
public:
    explicit GraphicsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
