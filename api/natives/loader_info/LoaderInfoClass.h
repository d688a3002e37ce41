#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of LoaderInfo: its instances carry a LoaderInfoObject. LoaderInfos are made by
// the player and by loaders, never by script code alone.
class LoaderInfoClass : public vm::ClassClosure {
public:
    explicit LoaderInfoClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
