#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Event: its instances carry an EventObject.
class EventClass : public vm::ClassClosure {
public:
    explicit EventClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
