// The test-automation records' script half: an action handed to the generator goes on in an
// Array of its own, and a capture has no presentation time on this device.

#include "PlayerApiFixtureAutomationBodies.h"
#include "PlayerApiFixtureBlock.h"

#include "api/natives/net/ScriptCalls.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureAutomation {

using ClassId = PlayerApiFixtureBlock::ClassId;

vm::Atom Bodies::ActionGenerator_generateAction(vm::VMObject* self, vm::VMObject* action, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* arrays = env->toplevel()->getClass(vm::kClassArray);
    vm::Atom argv[2] = {arrays->toAtom(), action ? action->toAtom() : vm::kNullObjectAtom};
    auto* actions = static_cast<vm::VMObject*>(vm::atomPointer(arrays->construct(1, argv)));
    return ActionGenerator_generateActions(self, actions, env);
}

// The event's fields are read out by hand: each generated accessor keeps a property cache per thread.
vm::String* Bodies::StageCaptureEvent_get_url(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToStringOrNull(ScriptCalls::slot(self, "m_url"));
}

uint32_t Bodies::StageCaptureEvent_get_checksum(vm::VMObject* self, vm::MethodEnv* env)
{
    return uint32_t(env->core()->atomToNumber(ScriptCalls::slot(self, "m_checksum")));
}

double Bodies::StageCaptureEvent_get_pts(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToNumber(ScriptCalls::slot(self, "m_pts"));
}

double Bodies::StageCapture_get_capturePTS(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::Automation_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* action = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::AutomationAction, {object});
    for (uint32_t id : {ClassId::MouseAutomationAction, ClassId::KeyboardAutomationAction})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, action});
    for (uint32_t id : {ClassId::ActionGenerator, ClassId::Configuration})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StageCapture, {object, toplevel->playerClass(ClassId::EventDispatcher)});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StageCaptureEvent, {object, toplevel->playerClass(ClassId::Event)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureAutomation
