#pragma once

#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/VTable.h"

namespace api {

// What a compiled constructor does first: the base class's constructor, without arguments.
inline void runBaseConstructor(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
}

} // namespace api
