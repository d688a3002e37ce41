#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of ShaderData: its instances carry a ShaderDataObject.
class ShaderDataClass : public vm::ClassClosure {
public:
    explicit ShaderDataClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
