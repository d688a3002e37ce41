#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of BitmapData: its instances carry a BitmapDataObject.
class BitmapDataClass : public vm::ClassClosure {
public:
    explicit BitmapDataClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
