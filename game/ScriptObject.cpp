#include "game/ScriptObject.h"

#include "game/ScriptCalls.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <cmath>

namespace game {

ScriptObject::ScriptObject(vm::MethodEnv* env, vm::VMObject* object)
    : env_(env), object_(object ? object->toAtom() : vm::kNullObjectAtom)
{
}

vm::Atom ScriptObject::get(const char* name) const
{
    return ScriptCalls::member(env_, object_, name);
}

void ScriptObject::set(const char* name, vm::Atom value) const
{
    ScriptCalls::setMember(env_, object_, name, value);
}

bool ScriptObject::is(const char* name) const
{
    return get(name) == vm::kTrueAtom;
}

void ScriptObject::setFlag(const char* name, bool value) const
{
    set(name, value ? vm::kTrueAtom : vm::kFalseAtom);
}

double ScriptObject::number(const char* name) const
{
    return env_->core()->atomToNumber(get(name));
}

void ScriptObject::setNumber(const char* name, double value) const
{
    set(name, numberAtom(value));
}

int32_t ScriptObject::integer(const char* name) const
{
    const double value = number(name);
    return std::isfinite(value) ? int32_t(std::clamp(value, -2147483648.0, 2147483647.0)) : 0;
}

std::string ScriptObject::text(const char* name) const
{
    const vm::Atom value = get(name);
    return vm::atomIsNullOrUndefined(value) ? std::string() : ScriptCalls::text(env_, value);
}

vm::Atom ScriptObject::call(const char* name, std::initializer_list<vm::Atom> arguments) const
{
    return ScriptCalls::call(env_, object_, name, arguments);
}

void ScriptObject::listen(const char* type, vm::Atom listener) const
{
    ScriptCalls::listen(env_, object_, type, listener);
}

void ScriptObject::unlisten(const char* type, vm::Atom listener) const
{
    call("removeEventListener", {textAtom(type), listener});
}

void ScriptObject::arm(vm::Atom listener) const
{
    setFlag("buttonMode", true);
    listen("click", listener);
}

void ScriptObject::gotoAndStop(int32_t frame) const
{
    call("gotoAndStop", {vm::integerAtom(frame)});
}

void ScriptObject::gotoAndStop(const char* label) const
{
    call("gotoAndStop", {textAtom(label)});
}

void ScriptObject::gotoAndPlay(int32_t frame) const
{
    call("gotoAndPlay", {vm::integerAtom(frame)});
}

void ScriptObject::gotoAndPlay(const char* label) const
{
    call("gotoAndPlay", {textAtom(label)});
}

std::string ScriptObject::currentLabel() const
{
    return text("currentLabel");
}

void ScriptObject::moveTo(double x, double y) const
{
    setNumber("x", x);
    setNumber("y", y);
}

vm::Atom ScriptObject::textAtom(const char* value) const
{
    return env_->core()->internStringLatin1(value)->toAtom();
}

vm::Atom ScriptObject::numberAtom(double value) const
{
    return env_->core()->doubleToAtom(value);
}

void ScriptObject::constructClip(vm::VMObject* self, vm::MethodEnv* env, std::span<const int32_t> scriptedFrames)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    ScriptCalls::addFrameScripts(env, self, scriptedFrames);
}

} // namespace game
