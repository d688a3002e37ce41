// Workers: class definitions and the state names.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureWorkerBodies.h"


#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureWorker {

using Block = PlayerApiFixtureBlock;

vm::Atom Bodies::Worker_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::WorkerState_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MessageChannelState_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Worker_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::Worker, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::WorkerState, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::MessageChannelState, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureWorker
