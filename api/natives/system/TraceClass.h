#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace api {

// The class object of Trace: method-trace levels and a listener, kept by the core's script
// debugger and inert without one.
class TraceClass : public vm::ClassClosure {
public:
    explicit TraceClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    vm::Atom setLevel(int32_t level, int32_t target);
    int32_t getLevel(int32_t target);
    // Null or undefined clears the listener; any value but a Function raises ArgumentError 1508.
    vm::Atom setListener(vm::Atom listener);
    vm::VMObject* getListener();
};

} // namespace api
