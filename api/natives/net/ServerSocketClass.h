#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of ServerSocket: its instances carry a ServerSocketObject.
class ServerSocketClass : public vm::ClassClosure {
public:
    explicit ServerSocketClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
    // The player has a socket engine.
    bool get_isSupported();
};

} // namespace api
