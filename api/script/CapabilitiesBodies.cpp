// Capabilities: every member is a native; the script half only defines the classes.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureCapabilitiesBodies.h"


#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace api::playerApiFixtureCapabilities {

vm::Atom Bodies::Capabilities_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TouchscreenType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Capabilities_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::Capabilities, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::TouchscreenType, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureCapabilities
