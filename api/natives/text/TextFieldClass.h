#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of TextField: its instances own a text field engine.
class TextFieldClass : public vm::ClassClosure {
public:
    explicit TextFieldClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
