#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of SecureSocket: its instances carry a SocketObject.
class SecureSocketClass : public vm::ClassClosure {
public:
    explicit SecureSocketClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
    // The player has a socket engine.
    bool get_isSupported();
};

} // namespace api
