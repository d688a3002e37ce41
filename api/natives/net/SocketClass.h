#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Socket: its instances carry a SocketObject.
class SocketClass : public vm::ClassClosure {
public:
    explicit SocketClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
