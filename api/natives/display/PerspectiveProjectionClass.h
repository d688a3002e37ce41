#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of PerspectiveProjection: its instances carry a PerspectiveProjectionObject.
class PerspectiveProjectionClass : public vm::ClassClosure {
public:
    explicit PerspectiveProjectionClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
