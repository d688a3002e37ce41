#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Shader: its instances carry a ShaderObject.
class ShaderClass : public vm::ClassClosure {
public:
    explicit ShaderClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
