#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of IME. Script cannot construct it; System.ime makes the one instance of a
// script world through createInstance.
class IMEClass : public vm::ClassClosure {
public:
    explicit IMEClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // A plain event dispatcher: the device has no input methods to report.
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
