#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class ArrayObject;
class BlockEnv;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class Toplevel;
class VTable;
struct NativeMethodEntry;

// Decides how each method runs (compiled body, native thunk or interpreter);
// the core owns one for its whole life.
class ExecutionManager {
public:
    virtual ~ExecutionManager() = default;

    // A method was created, with its native table entry or none.
    virtual void initMethod(MethodInfo* method, const NativeMethodEntry* entry) = 0;
    // A method environment was created: it gets its first-call entry.
    virtual void initMethodEnv(MethodEnv* env) = 0;
    virtual void notifyMethodResolved(MethodInfo* method, MethodSignature* signature) = 0;
    virtual void notifyVTableResolved(VTable* vtable) = 0;
    // The scripts of a block have been set up in a domain.
    virtual void notifyPoolPrepared(Toplevel* toplevel, BlockEnv* blockEnv) = 0;
    // The function-object call paths: the receiver in front of the arguments.
    virtual Atom apply(MethodEnv* env, Atom receiver, ArrayObject* arguments) = 0;
    virtual Atom call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) = 0;
};

} // namespace vm
