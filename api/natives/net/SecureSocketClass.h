#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of SecureSocket, which this platform does not offer.
class SecureSocketClass : public vm::ClassClosure {
public:
    explicit SecureSocketClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // Always false; creating an instance throws IllegalOperationError 2014.
    [[noreturn]] static vm::VMObject* createInstance(vm::ClassClosure* classObject);
    bool get_isSupported();
};

} // namespace api
