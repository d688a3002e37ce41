// The plugin base: a plugin takes over one key of a tween's vars and writes its own property
// records whenever the tween hands it a new factor.
#include "GameBlock.h"
#include "GameTweenPluginBodies.h"

#include "game/ScriptCalls.h"
#include "game/lib/tween/TweenFields.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <vector>

namespace game::gameTweenPlugin {

namespace f = tween;

namespace {

// Halves go away from zero.
double rounded(double value)
{
    return value > 0 ? double(int32_t(value + 0.5)) : double(int32_t(value - 0.5));
}

} // namespace

vm::Atom Bodies::TweenPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    TweenScript s(env);
    s.setObject(self, f::plTweens, s.newArray());
    return vm::kUndefinedAtom;
}

int32_t Bodies::TweenPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom name = s.get(self, f::plPropName);
    const double start = s.toNumber(s.prop(target, s.core->internAtom(name)));
    s.call(self, f::plAddTween, {target, name, s.num(start), value, name});
    return 1;
}

vm::Atom Bodies::TweenPlugin_addTween(vm::VMObject* self, vm::Atom object, vm::String* propName, double start, vm::Atom end,
                                      vm::String* overwriteProp, vm::MethodEnv* env)
{
    if (vm::atomIsNullOrUndefined(end))
        return vm::kUndefinedAtom;
    TweenScript s(env);
    const double change = s.isNumber(end) ? s.toNumber(end) - start : s.toNumber(end);
    if (change == 0)
        return vm::kUndefinedAtom;
    const vm::Atom property = propName ? propName->toAtom() : vm::kNullStringAtom;
    const vm::Atom name = overwriteProp && overwriteProp->length() > 0 ? overwriteProp->toAtom() : property;
    const vm::Atom record = s.construct(s.gameClass(GameBlock::ClassName::PropTween),
                                        {object, property, s.num(start), s.num(change), name, vm::kFalseAtom, vm::kNullObjectAtom,
                                         s.core->intToAtom(0)});
    s.push(s.object(self, f::plTweens), record);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenPlugin_updateTweens(vm::VMObject* self, double changeFactor, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* records = s.object(self, f::plTweens);
    const bool round = s.flag(self, f::plRound);
    for (uint32_t i = s.length(records); i-- > 0;) {
        vm::VMObject* pt = asObject(s.at(records, i));
        double value = s.number(pt, f::ptStart) + s.number(pt, f::ptChange) * changeFactor;
        if (round)
            value = rounded(value);
        s.setProp(s.get(pt, f::ptTarget), s.core->internAtom(s.get(pt, f::ptProperty)), s.num(value));
    }
    return vm::kUndefinedAtom;
}

double Bodies::TweenPlugin_get_changeFactor(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::plChangeFactor);
}

vm::Atom Bodies::TweenPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::plUpdateTweens, {s.num(n)});
    s.setNumber(self, f::plChangeFactor, n);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenPlugin_killProps(vm::VMObject* self, vm::Atom lookup, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (vm::VMObject* names = s.object(self, f::plOverwriteProps))
        for (uint32_t i = s.length(names); i-- > 0;)
            if (s.hasKey(lookup, s.core->internAtom(s.at(names, i))->toAtom()))
                s.removeAt(names, i);
    vm::VMObject* records = s.object(self, f::plTweens);
    for (uint32_t i = s.length(records); i-- > 0;)
        if (s.hasKey(lookup, s.get(asObject(s.at(records, i)), f::ptName)))
            s.removeAt(records, i);
    return vm::kUndefinedAtom;
}

int32_t Bodies::TweenPlugin_static_activate(vm::VMObject* self, vm::VMObject* plugins, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom quick = s.gameClass(GameBlock::ClassName::QuickTween);
    s.setProp(quick, "onPluginEvent", ScriptCalls::boundMethod(env, self, "onTweenEvent"));
    const vm::Atom registered = s.prop(quick, "plugins");
    for (uint32_t i = s.length(plugins); i-- > 0;) {
        const vm::Atom type = s.at(plugins, i);
        if (vm::atomIsNullOrUndefined(type) || !s.toplevel->objectHasOwnProperty(type, s.str("API")))
            continue;
        const vm::Atom instance = s.construct(type, {});
        s.setProp(registered, s.core->internAtom(s.prop(instance, "propName")), type);
    }
    return 1;
}

int32_t Bodies::TweenPlugin_static_onTweenEvent(vm::VMObject*, vm::String* type, vm::VMObject* tween, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (s.core->internAtom(type->toAtom()) == s.str("onInit")) {
        // The records ordered by priority, highest first; equal priorities keep their order.
        std::vector<vm::VMObject*> records;
        for (vm::VMObject* pt = s.object(tween, f::firstPropTween); pt; pt = s.object(pt, f::ptNext))
            records.push_back(pt);
        std::stable_sort(records.begin(), records.end(),
                         [&](vm::VMObject* a, vm::VMObject* b) { return s.integer(a, f::ptPriority) > s.integer(b, f::ptPriority); });
        for (size_t i = records.size(); i-- > 0;) {
            s.setObject(records[i], f::ptNext, i + 1 < records.size() ? records[i + 1] : nullptr);
            s.setObject(records[i], f::ptPrev, i > 0 ? records[i - 1] : nullptr);
        }
        s.setObject(tween, f::firstPropTween, records.empty() ? nullptr : records.front());
        return 0;
    }
    bool changed = false;
    for (vm::VMObject* pt = s.object(tween, f::firstPropTween); pt; pt = s.object(pt, f::ptNext)) {
        if (!s.flag(pt, f::ptIsPlugin))
            continue;
        const vm::Atom plugin = s.get(pt, f::ptTarget);
        const vm::Atom hook = s.prop(plugin, type);
        if (!s.truthy(hook))
            continue;
        if (s.flag(asObject(plugin), f::plActiveDisable))
            changed = true;
        s.callFunction(hook, {});
    }
    return changed;
}

} // namespace game::gameTweenPlugin
