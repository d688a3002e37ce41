#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NetStream: its instances carry a NetStreamObject.
class NetStreamClass : public vm::ClassClosure {
public:
    explicit NetStreamClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
