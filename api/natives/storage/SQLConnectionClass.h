#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of SQLConnection; instances are for application-sandbox content only.
class SQLConnectionClass : public vm::ClassClosure {
public:
    explicit SQLConnectionClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // SecurityError 3205 outside the application sandbox.
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_isSupported() { return true; }
};

} // namespace api
