#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of URLStream: its instances carry a URLStreamObject.
class URLStreamClass : public vm::ClassClosure {
public:
    explicit URLStreamClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
