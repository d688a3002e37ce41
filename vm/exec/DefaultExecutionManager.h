#pragma once

#include "vm/core/Atom.h"
#include "vm/exec/ExecutionManager.h"

#include <cstdint>

namespace vm {

class MethodEnv;
class VMCore;

// The execution policy of this application: every method with a body is
// bound to compiled code and runs through the invokers; the synthetic slot
// initializers run through their own trampoline.
class DefaultExecutionManager : public ExecutionManager {
public:
    explicit DefaultExecutionManager(VMCore* core) : core_(core) {}

    // The function-object call path: the receiver in front of the arguments.
    Atom call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv);

    VMCore* core() const { return core_; }

private:
    VMCore* core_;
};

} // namespace vm
