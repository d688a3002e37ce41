#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Loader: its instances carry a LoaderObject.
class LoaderClass : public vm::ClassClosure {
public:
    explicit LoaderClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
