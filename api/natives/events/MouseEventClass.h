#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of MouseEvent: its instances carry a MouseEventObject.
class MouseEventClass : public vm::ClassClosure {
public:
    explicit MouseEventClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
