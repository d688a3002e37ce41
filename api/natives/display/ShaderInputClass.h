#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of ShaderInput: its instances carry a ShaderInputObject.
class ShaderInputClass : public vm::ClassClosure {
public:
    explicit ShaderInputClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
