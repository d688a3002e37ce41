#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace api {

// The class object of ApplicationDomain: the running code's domain, handed out as a new object on
// every request.
class ApplicationDomainClass : public vm::ClassClosure {
public:
    static constexpr uint32_t kMinDomainMemoryLength = 1024;

    explicit ApplicationDomainClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // SecurityError 2000 while no script code runs.
    vm::VMObject* get_currentDomain();
    uint32_t get_MIN_DOMAIN_MEMORY_LENGTH() const { return kMinDomainMemoryLength; }
};

} // namespace api
