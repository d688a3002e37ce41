#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Bitmap: its instances carry a BitmapObject.
class BitmapClass : public vm::ClassClosure {
public:
    explicit BitmapClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
