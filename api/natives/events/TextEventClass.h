#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of TextEvent: its instances carry a TextEventObject.
class TextEventClass : public vm::ClassClosure {
public:
    explicit TextEventClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
