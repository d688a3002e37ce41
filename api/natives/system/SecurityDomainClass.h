#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of SecurityDomain. Script never constructs one: currentDomain opens the way
// for the one construction it makes per domain record, and every other attempt raises 2012.
class SecurityDomainClass : public vm::ClassClosure {
public:
    explicit SecurityDomainClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The object of the running code's domain, the same on every call while it lives; null for
    // code without a security context.
    vm::VMObject* get_currentDomain();
};

} // namespace api
