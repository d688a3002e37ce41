#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of PrintJobOptions: its instances carry a PrintJobOptionsObject.
class PrintJobOptionsClass : public vm::ClassClosure {
public:
    explicit PrintJobOptionsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
