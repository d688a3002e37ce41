#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NewObjectSample, whose instances the samples iterator fills.
class NewObjectSampleClass : public vm::ClassClosure {
public:
    explicit NewObjectSampleClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
