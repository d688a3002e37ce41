#pragma once

#include "vm/core/Atom.h"
#include "vm/exec/ExecutionManager.h"

#include <cstdint>

namespace vm {

class VMCore;

// The execution policy of this application: every method with a body is
// bound to compiled code and runs through the invokers, natives run through
// their generated thunks, and byte code is verified and interpreted on its
// first call. Entries are chosen at the first call of each environment
// (Invoker::firstCallEntry), so the notifications have nothing to prepare.
class DefaultExecutionManager : public ExecutionManager {
public:
    explicit DefaultExecutionManager(VMCore* core) : core_(core) {}

    void initMethod(MethodInfo* method, const NativeMethodEntry* entry) override;
    void initMethodEnv(MethodEnv* env) override;
    void notifyMethodResolved(MethodInfo*, MethodSignature*) override {}
    // Vtables fill their interface-dispatch slots themselves on first use.
    void notifyVTableResolved(VTable*) override {}
    void notifyPoolPrepared(Toplevel*, BlockEnv*) override {}
    Atom apply(MethodEnv* env, Atom receiver, ArrayObject* arguments) override;
    Atom call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) override;

    VMCore* core() const { return core_; }

private:
    VMCore* core_;
};

} // namespace vm
