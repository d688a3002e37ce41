#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NativeApplication.
class NativeApplicationClass : public vm::ClassClosure {
public:
    explicit NativeApplicationClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
