#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NativeMenu: instances are made only in the primordial player
// (IllegalOperationError 3731 in a worker).
class NativeMenuClass : public vm::ClassClosure {
public:
    explicit NativeMenuClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
