#pragma once

#include "vm/core/VMCore.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <new>

namespace builtintest {

// A script function for the callback methods: it answers its first argument
// and remembers the this and the argument count of its last call.
class ProbeFunction : public vm::FunctionObject {
public:
    // Takes the vtable and environment of an existing function, so it passes every Function check.
    static ProbeFunction* like(vm::FunctionObject* model)
    {
        vm::VTable* vtable = model->vtable();
        void* memory = allocate(vtable->core()->collector(), sizeof(ProbeFunction), vtable->traits());
        return ::new (memory) ProbeFunction(vtable, model->callEnv());
    }

    vm::Atom call(int32_t argc, vm::Atom* argv) override
    {
        lastThis = argv[0];
        lastArgc = argc;
        ++calls;
        return argc >= 1 ? argv[1] : vm::kUndefinedAtom;
    }

    vm::Atom lastThis = vm::kUndefinedAtom;
    int32_t lastArgc = 0;
    int32_t calls = 0;

private:
    ProbeFunction(vm::VTable* vtable, vm::MethodEnv* callEnv) : vm::FunctionObject(vtable, callEnv) {}
};

} // namespace builtintest
