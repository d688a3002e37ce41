// Workers, their domain and message channels: constructors, the current worker and domain, the
// channel's text, and the class definitions.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureWorkerBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/system/WorkerClass.h"
#include "api/natives/system/WorkerDomainClass.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureWorker {

using Block = PlayerApiFixtureBlock;

namespace {

vm::VMObject* currentOf(vm::VMObject* classObject)
{
    return ScriptCalls::objectOf(ScriptCalls::slot(classObject, "_current"));
}

} // namespace

vm::Atom Bodies::WorkerDomain_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::WorkerDomain_static_get_current(vm::VMObject* self, vm::MethodEnv*)
{
    return currentOf(self);
}

vm::Atom Bodies::Worker_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::Worker_static_get_current(vm::VMObject* self, vm::MethodEnv*)
{
    return currentOf(self);
}

vm::Atom Bodies::MessageChannel_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::MessageChannel_toString(vm::VMObject*, vm::MethodEnv* env)
{
    return env->core()->internConstantString("[object MessageChannel]");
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
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* dispatcher = toplevel->playerClass(Block::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::WorkerDomain, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::Worker, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::MessageChannel, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::WorkerState, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::MessageChannelState, {object});
    // The native side fills the current domain and worker once their classes exist.
    WorkerDomainClass::publishCurrent(toplevel);
    WorkerClass::publishCurrent(toplevel);
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureWorker
