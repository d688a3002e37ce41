#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {
class VMObject;
}

namespace api {

// The natives of quorvel.utils: authoring-tool commands, refused in the player whatever their
// arguments (IllegalOperationError 2013).
class OrvandelUtilScript {
public:
    [[noreturn]] static void OVEndCommand(vm::VMObject* global, vm::Atom* values, int32_t count);
    [[noreturn]] static void OVExecute(vm::VMObject* global, vm::Atom* values, int32_t count);
};

} // namespace api
