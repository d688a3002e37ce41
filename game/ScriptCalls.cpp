#include "game/ScriptCalls.h"

#include "api/natives/net/NetText.h"
#include "api/natives/system/SkellanUtilScript.h"
#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTimerBodies.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <vector>

namespace game {

vm::Atom ScriptCalls::member(vm::MethodEnv* env, vm::Atom object, const char* name)
{
    return env->toplevel()->getPublicProperty(object, env->core()->internStringLatin1(name));
}

void ScriptCalls::setMember(vm::MethodEnv* env, vm::Atom object, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(object, env->core()->internStringLatin1(name), value);
}

vm::Atom ScriptCalls::call(vm::MethodEnv* env, vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
{
    return call(env, object, name, arguments.begin(), int32_t(arguments.size()));
}

vm::Atom ScriptCalls::call(vm::MethodEnv* env, vm::Atom object, const char* name, const vm::Atom* arguments, int32_t count)
{
    std::vector<vm::Atom> argv {object};
    argv.insert(argv.end(), arguments, arguments + count);
    return env->toplevel()->callValue(member(env, object, name), count, argv.data());
}

vm::Atom ScriptCalls::construct(vm::Atom type)
{
    vm::Atom argv[1] = {type};
    return static_cast<vm::ClassClosure*>(vm::atomPointer(type))->construct(0, argv);
}

vm::Atom ScriptCalls::gameClass(vm::AotFrame& frame, uint32_t name)
{
    vm::VMObject* definer = vm::aotFillDefinitionSlotIfEmpty(vm::aotDefinitionSlot(&frame, name), &frame);
    return vm::aotGetProperty(&frame, vm::aotMultiname(&frame, name), definer->toAtom());
}

vm::Atom ScriptCalls::playerClass(vm::MethodEnv* env, uint32_t classId)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(classId))->toAtom();
}

void ScriptCalls::showPointer(vm::MethodEnv* env, bool show)
{
    call(env, playerClass(env, api::PlayerApiFixtureBlock::ClassId::Mouse), show ? "show" : "hide", {});
}

uint32_t ScriptCalls::slotNamed(vm::VMObject* object, const char* name)
{
    intptr_t binding = object->traits()->getBindings()->findByName(object->core()->internStringLatin1(name));
    return vm::TraitsBindings::idOf(binding);
}

vm::Atom ScriptCalls::boundMethod(vm::MethodEnv* env, vm::VMObject* object, const char* name)
{
    vm::MethodEnv* method = object->vtable()->methodAt(slotNamed(object, name));
    return vm::MethodClosure::create(env->toplevel(), method, object->toAtom())->toAtom();
}

void ScriptCalls::addFrameScripts(vm::MethodEnv* env, vm::VMObject* clip, std::span<const int32_t> frames)
{
    // Until addFrameScript stores them, the new closures have no other holder.
    vm::HeldAtoms pairs(env->core()->collector());
    pairs.reserve(2 * frames.size());
    for (const int32_t frame : frames) {
        pairs.push_back(vm::integerAtom(frame - 1));
        pairs.push_back(boundMethod(env, clip, ("frame" + std::to_string(frame)).c_str()));
    }
    call(env, clip->toAtom(), "addFrameScript", pairs.data(), int32_t(pairs.size()));
}

vm::Atom ScriptCalls::callMethod(vm::MethodEnv* env, vm::VMObject* object, const char* name)
{
    vm::Atom argv[1] = {object->toAtom()};
    return env->toplevel()->callValue(boundMethod(env, object, name), 0, argv);
}

std::string ScriptCalls::text(vm::MethodEnv* env, vm::Atom value)
{
    return api::NetText::utf8Of(env->core()->atomToString(value));
}

void ScriptCalls::trace(vm::MethodEnv*, vm::VMObject* global, std::initializer_list<vm::Atom> values)
{
    std::vector<vm::Atom> copy(values);
    api::SkellanUtilScript::trace(global, copy.data(), int32_t(copy.size()));
}

void ScriptCalls::listen(vm::MethodEnv* env, vm::Atom target, const char* type, vm::Atom listener, bool weak)
{
    call(env, target, "addEventListener",
         {env->core()->internStringLatin1(type)->toAtom(), listener, vm::kFalseAtom, vm::integerAtom(0), weak ? vm::kTrueAtom : vm::kFalseAtom});
}

uint32_t ScriptCalls::setInterval(vm::MethodEnv* env, vm::Atom closure, double delayMs)
{
    return api::PlayerApiFixtureTimerBodies::skellan_utils_setInterval(nullptr, static_cast<vm::VMObject*>(vm::atomPointer(closure)),
                                                                      delayMs, nullptr, 0, env);
}

uint32_t ScriptCalls::setTimeout(vm::MethodEnv* env, vm::Atom closure, double delayMs, std::initializer_list<vm::Atom> arguments)
{
    // The arguments stay on the caller's stack, where the collector sees them, until the timer copies them.
    return setTimeout(env, closure, delayMs, const_cast<vm::Atom*>(arguments.begin()), int32_t(arguments.size()));
}

void ScriptCalls::clearInterval(vm::MethodEnv* env, uint32_t id)
{
    api::PlayerApiFixtureTimerBodies::skellan_utils_clearInterval(nullptr, id, env);
}

uint32_t ScriptCalls::setTimeout(vm::MethodEnv* env, vm::Atom closure, double delayMs, vm::Atom* arguments, int32_t count)
{
    return api::PlayerApiFixtureTimerBodies::skellan_utils_setTimeout(nullptr, static_cast<vm::VMObject*>(vm::atomPointer(closure)),
                                                                     delayMs, arguments, count, env);
}

vm::Atom ScriptCalls::stringAtom(vm::MethodEnv* env, const std::string& utf8)
{
    return api::NetText::stringOf(env->core(), utf8)->toAtom();
}

void ScriptCalls::untab(vm::MethodEnv* env, vm::Atom object)
{
    if (vm::atomKind(object) != vm::kObjectTag || vm::atomIsNull(object))
        return;
    const vm::Atom name = env->core()->internConstantString("tabEnabled")->toAtom();
    vm::VMObject* target = static_cast<vm::VMObject*>(vm::atomPointer(object));
    if (env->toplevel()->in(name, object) == vm::kTrueAtom || target->traits()->isDynamic())
        setMember(env, object, "tabEnabled", vm::kFalseAtom);
}

} // namespace game
