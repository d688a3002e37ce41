// Responder: the constructor hands both functions to the native half.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureResponderBodies.h"

#include "api/natives/system/ResponderObject.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace api::playerApiFixtureResponder {

vm::Atom Bodies::Responder_construct(vm::VMObject* self, vm::VMObject* result, vm::VMObject* status, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<ResponderObject*>(self)->ctor(result, status);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Responder_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::Responder, {vm::BuiltinScript::objectClass(env)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureResponder
