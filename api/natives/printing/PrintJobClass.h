#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of PrintJob: its instances carry a PrintJobObject.
class PrintJobClass : public vm::ClassClosure {
public:
    explicit PrintJobClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
