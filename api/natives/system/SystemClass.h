#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace api {

// The class object of System.
class SystemClass : public vm::ClassClosure {
public:
    explicit SystemClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // Nothing the game saved may be lost: shared objects are flushed and databases closed before
    // the process ends through the host.
    void exit(uint32_t code);
};

} // namespace api
