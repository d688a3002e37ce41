#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of FileReference: its instances carry a FileReferenceObject.
class FileReferenceClass : public vm::ClassClosure {
public:
    explicit FileReferenceClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
