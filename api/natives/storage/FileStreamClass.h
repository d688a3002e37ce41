#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of FileStream. Making an instance needs the file-system permission.
class FileStreamClass : public vm::ClassClosure {
public:
    explicit FileStreamClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
