#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of TimerEvent: its instances carry a TimerEventObject.
class TimerEventClass : public vm::ClassClosure {
public:
    explicit TimerEventClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
