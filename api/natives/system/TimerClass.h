#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Timer: its instances carry a TimerObject.
class TimerClass : public vm::ClassClosure {
public:
    explicit TimerClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
