#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of ShaderParameter: its instances carry a ShaderParameterObject.
class ShaderParameterClass : public vm::ClassClosure {
public:
    explicit ShaderParameterClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
