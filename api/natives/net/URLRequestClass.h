#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of URLRequest: its instances carry a URLRequestObject.
class URLRequestClass : public vm::ClassClosure {
public:
    explicit URLRequestClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
