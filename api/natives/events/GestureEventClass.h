#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of GestureEvent: its instances carry a GestureEventObject.
class GestureEventClass : public vm::ClassClosure {
public:
    explicit GestureEventClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
