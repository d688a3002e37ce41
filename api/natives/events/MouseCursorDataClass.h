#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of MouseCursorData: its instances carry a MouseCursorDataObject.
class MouseCursorDataClass : public vm::ClassClosure {
public:
    explicit MouseCursorDataClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
