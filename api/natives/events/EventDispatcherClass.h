#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of EventDispatcher: its instances carry an EventDispatcherObject.
class EventDispatcherClass : public vm::ClassClosure {
public:
    explicit EventDispatcherClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
