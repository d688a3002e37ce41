// The package function zqcommand forwards to the class's native; the other members are natives.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureExternalBodies.h"

#include "api/natives/external/ZQCommandClass.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api {

using Bodies = PlayerApiFixtureExternalBodies;

vm::Atom Bodies::ZQCommand_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::skellan_system_zqcommand(vm::VMObject*, vm::String* command, vm::String* args, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    static_cast<ZQCommandClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ZQCommand))->_zqcommand(command, args);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ExternalInterface_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::External_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {PlayerApiFixtureBlock::ClassId::ZQCommand, PlayerApiFixtureBlock::ClassId::ExternalInterface})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
