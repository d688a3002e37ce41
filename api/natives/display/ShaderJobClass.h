#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of ShaderJob: its instances carry a ShaderJobObject.
class ShaderJobClass : public vm::ClassClosure {
public:
    explicit ShaderJobClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
