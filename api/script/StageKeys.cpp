#include "api/script/StageKeys.h"

#include "api/script/ScriptPropertyAccess.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cstdint>

namespace api {

void checkListenerEvent(vm::VMObject* event, vm::MethodEnv* env)
{
    if (!event)
        env->toplevel()->throwTypeError(1009);
}

namespace {

constexpr uint32_t kMenu = 0x1000012;
constexpr uint32_t kBack = 0x1000016;
constexpr uint32_t kSearch = 0x100001F;

bool isStageKey(vm::VMObject* event, vm::MethodEnv* env)
{
    checkListenerEvent(event, env);
    const uint32_t keyCode = uint32_t(env->core()->atomToInt32(ScriptPropertyAccess(event, env).get("keyCode")));
    return keyCode == kBack || keyCode == kMenu || keyCode == kSearch;
}

vm::VMObject* stageOf(vm::VMObject* sprite, vm::MethodEnv* env)
{
    const vm::Atom stage = ScriptPropertyAccess(sprite, env).get("stage");
    return vm::atomKind(stage) == vm::kObjectTag && !vm::atomIsNull(stage) ? static_cast<vm::VMObject*>(vm::atomPointer(stage)) : nullptr;
}

} // namespace

void handKeyDownToStage(vm::VMObject* sprite, vm::VMObject* event, vm::MethodEnv* env)
{
    if (!isStageKey(event, env))
        return;
    ScriptPropertyAccess key(event, env);
    if (vm::VMObject* stage = stageOf(sprite, env)) {
        const bool allowed = env->core()->atomToBoolean(ScriptPropertyAccess(stage, env).call("dispatchEvent", {event->toAtom()}));
        key.call("stopImmediatePropagation");
        if (allowed)
            return;
    } else {
        key.call("stopImmediatePropagation");
    }
    key.call("preventDefault");
}

void handKeyUpToStage(vm::VMObject* sprite, vm::VMObject* event, vm::MethodEnv* env)
{
    if (!isStageKey(event, env))
        return;
    if (vm::VMObject* stage = stageOf(sprite, env))
        ScriptPropertyAccess(stage, env).call("dispatchEvent", {event->toAtom()});
    ScriptPropertyAccess(event, env).call("stopImmediatePropagation");
}

void keepKeyFocus(vm::VMObject* event, vm::MethodEnv* env)
{
    checkListenerEvent(event, env);
    ScriptPropertyAccess(event, env).call("preventDefault");
}

} // namespace api
