// The ease functions (elapsed time, begin, change, duration) and the tween event: an Event of the
// tween's types that copies itself as a TweenEvent.
#include "GameBlock.h"
#include "GameEasingBodies.h"

#include "game/ScriptCalls.h"
#include "game/lib/tween/TweenScript.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>

namespace game::gameEasing {

namespace {

// Written as the library has always written it, a little above the nearest double to pi / 2.
constexpr double kHalfPi = 1.5707963267949;

} // namespace

vm::Atom Bodies::FastEase_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FastEase_static_activateEase(vm::VMObject*, vm::VMObject* ease, int32_t type, uint32_t power, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* lookup = asObject(s.prop(s.gameClass(GameBlock::ClassName::QuickTween), "fastEaseLookup"));
    lookup->setAtomProperty(ease ? ease->toAtom() : vm::kNullObjectAtom,
                            s.newArray({s.core->intToAtom(type), s.core->uintToAtom(power)})->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FastEase_static_activate(vm::VMObject* self, vm::VMObject* easeClasses, vm::MethodEnv* env)
{
    TweenScript s(env);
    for (uint32_t i = s.length(easeClasses); i-- > 0;) {
        const vm::Atom type = s.at(easeClasses, i);
        if (!s.toplevel->objectHasOwnProperty(type, s.str("power")))
            continue;
        const vm::Atom power = s.prop(type, "power");
        int32_t kind = 1;
        for (const char* name : {"easeIn", "easeOut", "easeInOut"})
            s.callMethod(self->toAtom(), "activateEase", {s.prop(type, name), s.core->intToAtom(kind++), power});
        if (s.toplevel->objectHasOwnProperty(type, s.str("easeNone")))
            s.callMethod(self->toAtom(), "activateEase", {s.prop(type, "easeNone"), s.core->intToAtom(1), s.core->intToAtom(0)});
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Sine_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    return FastEase_construct(self, env);
}

double Bodies::Sine_static_easeIn(vm::VMObject*, double t, double b, double c, double d, vm::MethodEnv*)
{
    return c - c * std::cos(t / d * kHalfPi) + b;
}

double Bodies::Sine_static_easeOut(vm::VMObject*, double t, double b, double c, double d, vm::MethodEnv*)
{
    return c * std::sin(t / d * kHalfPi) + b;
}

double Bodies::Sine_static_easeInOut(vm::VMObject*, double t, double b, double c, double d, vm::MethodEnv*)
{
    return -c / 2 * (std::cos(M_PI * t / d) - 1) + b;
}

vm::Atom Bodies::Cubic_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    return FastEase_construct(self, env);
}

double Bodies::Cubic_static_easeIn(vm::VMObject*, double t, double b, double c, double d, vm::MethodEnv*)
{
    const double u = t / d;
    return c * u * u * u + b;
}

double Bodies::Cubic_static_easeOut(vm::VMObject*, double t, double b, double c, double d, vm::MethodEnv*)
{
    const double u = t / d - 1;
    return c * (u * u * u + 1) + b;
}

double Bodies::Cubic_static_easeInOut(vm::VMObject*, double t, double b, double c, double d, vm::MethodEnv*)
{
    const double u = t / (d * 0.5);
    if (u < 1)
        return c * 0.5 * u * u * u + b;
    const double v = u - 2;
    return c * 0.5 * (v * v * v + 2) + b;
}

vm::Atom Bodies::TweenEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::MethodEnv* env)
{
    vm::Atom values[4] = {self->toAtom(), type ? type->toAtom() : vm::kNullStringAtom, bubbles ? vm::kTrueAtom : vm::kFalseAtom,
                          cancelable ? vm::kTrueAtom : vm::kFalseAtom};
    env->vtable()->base()->init()->invoke(3, values);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::TweenEvent_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    // A TweenEvent, never the receiver's subclass, made from the values its getters answer.
    const vm::Atom type = ScriptCalls::gameClass(frame, GameBlock::ClassName::TweenEvent);
    vm::Atom argv[4] = {type};
    int32_t argc = 0;
    for (const char* property : {"type", "bubbles", "cancelable"})
        argv[++argc] = ScriptCalls::member(env, self->toAtom(), property);
    return static_cast<vm::VMObject*>(vm::atomPointer(static_cast<vm::ClassClosure*>(vm::atomPointer(type))->construct(argc, argv)));
}

} // namespace game::gameEasing
