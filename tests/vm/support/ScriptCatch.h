#pragma once

#include "vm/core/Atom.h"

#include <functional>
#include <string>

namespace vm {
class VMCore;
}

namespace vmtest {

// Runs work in a try frame that catches script errors: whether one was thrown. What was thrown stays
// the core's current exception.
bool threwScriptError(vm::VMCore* core, const std::function<void()>& work);

// The value converted to a string, each character cut to a byte, as the tests compare it.
std::string textOf(vm::VMCore* core, vm::Atom atom);

} // namespace vmtest
