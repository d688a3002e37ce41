#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Responder: its instances carry a ResponderObject.
class ResponderClass : public vm::ClassClosure {
public:
    explicit ResponderClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
