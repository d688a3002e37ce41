#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of TouchEvent: its instances carry a TouchEventObject.
class TouchEventClass : public vm::ClassClosure {
public:
    explicit TouchEventClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
