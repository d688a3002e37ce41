#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {
class String;
}

namespace api {

// The class object of the test-automation Configuration: static only, script cannot construct it.
class ConfigurationClass : public vm::ClassClosure {
public:
    explicit ConfigurationClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // The runtime settings hold no test-automation configuration here: a new empty text.
    vm::String* get_testAutomationConfiguration();
};

} // namespace api
