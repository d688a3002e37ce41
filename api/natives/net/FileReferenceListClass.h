#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

class FileReferenceListClass : public vm::ClassClosure {
public:
    explicit FileReferenceListClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
