#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of DisplayObject: its instances carry an DisplayObject.
class DisplayObjectClass : public vm::ClassClosure {
public:
    explicit DisplayObjectClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
