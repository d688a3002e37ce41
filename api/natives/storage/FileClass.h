#pragma once

#include "vm/objects/ClassClosure.h"

#include <string>

namespace api {

// The class object of File: the application's two roots as Files.
class FileClass : public vm::ClassClosure {
public:
    explicit FileClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The folder the application was installed in (IllegalOperationError 2014 when unknown).
    vm::VMObject* get_applicationDirectory();
    // The application's private storage folder, made on the first read.
    vm::VMObject* get_applicationStorageDirectory();

private:
    std::string rootPath(bool storage);

    bool storageMade_ = false;
};

} // namespace api
