#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of XMLTag: its instances carry an XMLTagObject.
class XMLTagClass : public vm::ClassClosure {
public:
    explicit XMLTagClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
