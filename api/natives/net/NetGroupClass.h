#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NetGroup: its instances carry a NetGroupObject.
class NetGroupClass : public vm::ClassClosure {
public:
    explicit NetGroupClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
