#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

class NativeProcessClass : public vm::ClassClosure {
public:
    explicit NativeProcessClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- natives ---
    bool isValidExecutable(vm::VMObject* file);
};

} // namespace api
