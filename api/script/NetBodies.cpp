// The URL request and play options: plain classes whose variables the natives read.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureNetBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api {

using Bodies = PlayerApiFixtureNetBodies;

vm::Atom Bodies::URLRequest_construct(vm::VMObject* self, vm::String* url, vm::MethodEnv* env)
{
    self->toplevel()->setPublicProperty(self->toAtom(), env->core()->internStringLatin1("url"),
                                        url ? url->toAtom() : vm::kNullStringAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStreamPlayOptions_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Net_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::URLRequest, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::NetStreamPlayOptions, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
