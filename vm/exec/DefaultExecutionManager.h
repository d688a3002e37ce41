#pragma once

#include "vm/core/Atom.h"
#include "vm/exec/ExecutionManager.h"

#include <cstdint>
#include <vector>

namespace vm {

class Traits;
class VMCore;

// The execution policy of this application: every method with a body is
// bound to compiled code and runs through the invokers, natives run through
// their generated thunks, and byte code is verified and interpreted on its
// first call. Entries are chosen at the first call of each environment
// (Invoker::firstCallEntry). In verify-all mode the byte code of a prepared
// block, and of what it creates, is verified ahead of its first call.
class DefaultExecutionManager : public ExecutionManager {
public:
    explicit DefaultExecutionManager(VMCore* core) : core_(core) {}

    void initMethod(MethodInfo* method, const NativeMethodEntry* entry) override;
    void initMethodEnv(MethodEnv* env) override;
    void notifyMethodResolved(MethodInfo*, MethodSignature*) override {}
    // Vtables fill their interface-dispatch slots themselves on first use.
    void notifyVTableResolved(VTable*) override {}
    void notifyPoolPrepared(Toplevel* toplevel, BlockEnv* blockEnv) override;
    Atom apply(MethodEnv* env, Atom receiver, ArrayObject* arguments) override;
    Atom call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) override;

    VMCore* core() const { return core_; }

    // --- verify-all mode ---
    // Verifies a byte-code method, queueing what it creates; natives and compiled bodies have
    // nothing to verify.
    void verifyMethod(MethodInfo* method, Toplevel* toplevel, BlockEnv* blockEnv);
    // Queue a method unless verified or queued, a type unless queued or an interface.
    void enqueueMethod(MethodInfo* method);
    void enqueueTraits(Traits* traits);

private:
    void clearQueues();

    VMCore* core_;
    // Hold methods and types of blocks being prepared, which their pools keep alive; both are
    // empty between preparations.
    std::vector<MethodInfo*> methodQueue_;
    std::vector<Traits*> traitsQueue_;
};

} // namespace vm
