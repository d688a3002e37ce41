#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of SQLStatement; instances are for application-sandbox content only.
class SQLStatementClass : public vm::ClassClosure {
public:
    explicit SQLStatementClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // SecurityError 3205 outside the application sandbox.
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
