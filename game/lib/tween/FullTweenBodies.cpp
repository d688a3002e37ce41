// The full tween: repeats and yoyo, events, start values, rounding, destination changes, and the
// class-level batch and global controls.
#include "GameBlock.h"
#include "GameFullTweenBodies.h"
#include "GameQuickTweenBodies.h"
#include "GameTweenCoreBodies.h"
#include "PlayerApiFixtureBlock.h"

#include "api/natives/system/SkellanUtilScript.h"
#include "game/ScriptCalls.h"
#include "game/lib/tween/TweenFields.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <vector>

namespace game::gameFullTween {

using QuickBodies = GameQuickTweenBodies;
namespace f = tween;

namespace {

TweenMember dispatcher {"_dispatcher"};
TweenMember hasUpdateListener {"_hasUpdateListener"};
TweenMember repeatCount {"_repeat"};
TweenMember repeatDelay {"_repeatDelay"};
TweenMember cyclesComplete {"_cyclesComplete"};
TweenMember easePower {"_easePower"};
TweenMember easeType {"_easeType"};
TweenMember yoyo {"yoyo"};
TweenMember overwriteMode {"_overwriteMode"};
TweenMember initDispatcher {"initDispatcher"};
TweenMember insertPropTween {"insertPropTween"};
TweenMember removePropTween {"removePropTween"};
TweenMember adjustStartValues {"adjustStartValues"};
TweenMember updateTo {"updateTo"};
TweenMember roundAdd {"add"};

// The total length of every cycle, repeat delays included.
constexpr double kEndless = 999999999999.0;
constexpr double kSmallestScale = 0.0001;

void runBaseConstructor(vm::MethodEnv* env, vm::VMObject* self, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {self->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    env->vtable()->base()->init()->invoke(int32_t(arguments.size()), argv.data());
}

vm::Atom quickClass(TweenScript& s)
{
    return s.gameClass(GameBlock::ClassName::QuickTween);
}

double totalLength(TweenScript& s, vm::VMObject* self)
{
    return s.flag(self, f::cacheIsDirty) ? s.toNumber(s.prop(self->toAtom(), "totalDuration")) : s.number(self, f::totalDuration);
}

void dispatch(TweenScript& s, vm::VMObject* self, const char* type)
{
    const vm::Atom target = s.get(self, dispatcher);
    if (vm::atomIsNullOrUndefined(target))
        return;
    const vm::Atom event = s.construct(s.gameClass(GameBlock::ClassName::TweenEvent), {s.strAtom(type), vm::kFalseAtom, vm::kFalseAtom});
    s.callMethod(target, "dispatchEvent", {event});
}

double number(TweenScript& s, vm::Atom value)
{
    const double n = s.toNumber(value);
    return std::isnan(n) ? 0 : n;
}

// The base raised to power + 1, by repeated multiplication.
double power(double base, uint32_t p)
{
    double result = base;
    for (uint32_t i = 0; i < p; ++i)
        result *= base;
    return result;
}

void readRepeats(TweenScript& s, vm::VMObject* self, vm::Atom vars)
{
    s.set(self, repeatCount, s.core->intToAtom(s.toInt(s.prop(vars, "repeat"))));
    s.setNumber(self, repeatDelay, number(s, s.prop(vars, "repeatDelay")));
}

bool isDelayedCall(TweenScript& s, vm::VMObject* tween)
{
    return s.looseEquals(s.get(tween, f::target), s.prop(s.get(tween, f::vars), "onComplete"));
}

// Neither kind asked for selects nothing.
bool selected(TweenScript& s, vm::VMObject* tween, bool tweens, bool delayedCalls)
{
    const bool delayed = isDelayedCall(s, tween);
    return delayed ? delayedCalls : tweens;
}

std::vector<vm::VMObject*> liveTweens(TweenScript& s, vm::VMObject* tweens)
{
    std::vector<vm::VMObject*> live;
    if (!tweens)
        return live;
    for (uint32_t i = s.length(tweens); i-- > 0;) {
        vm::VMObject* tween = asObject(s.at(tweens, i));
        if (tween && !s.flag(tween, f::gc))
            live.push_back(tween);
    }
    return live;
}

std::vector<vm::VMObject*> allLiveTweens(TweenScript& s)
{
    vm::VMObject* registry = asObject(s.prop(quickClass(s), "masterList"));
    std::vector<vm::VMObject*> all;
    s.forEachKey(registry->toAtom(), [&](vm::Atom key) {
        for (vm::VMObject* tween : liveTweens(s, TweenScript::asArray(registry->getAtomProperty(key))))
            all.push_back(tween);
    });
    return all;
}

vm::VMObject* toArray(TweenScript& s, const std::vector<vm::VMObject*>& tweens)
{
    vm::VMObject* array = s.newArray();
    for (vm::VMObject* tween : tweens)
        s.push(array, tween->toAtom());
    return array;
}

void copyKeys(TweenScript& s, vm::Atom from, vm::Atom to)
{
    std::vector<vm::Atom> keys;
    s.forEachKey(from, [&](vm::Atom key) { keys.push_back(key); });
    for (const vm::Atom key : keys) {
        vm::String* name = s.core->internAtom(key);
        s.setProp(to, name, s.prop(from, name));
    }
}

void setRunBackwards(TweenScript& s, vm::Atom vars)
{
    s.setProp(vars, "runBackwards", vm::kTrueAtom);
    if (!s.has(vars, "immediateRender"))
        s.setProp(vars, "immediateRender", vm::kTrueAtom);
}

void setStartAt(TweenScript& s, vm::Atom fromVars, vm::Atom toVars)
{
    s.setProp(toVars, "startAt", fromVars);
    if (s.truthy(s.prop(fromVars, "immediateRender")))
        s.setProp(toVars, "immediateRender", vm::kTrueAtom);
}

vm::VMObject* newTween(TweenScript& s, vm::Atom type, vm::Atom target, double duration, vm::Atom vars)
{
    return asObject(s.construct(type, {target, s.num(duration), vars}));
}

} // namespace

vm::Atom Bodies::FullTween_construct(vm::VMObject* self, vm::Atom target, double duration, vm::Atom vars, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    TweenScript s(env);
    runBaseConstructor(env, self, {target, s.num(duration), vars});
    if (s.toNumber(s.prop(quickClass(s), "version")) < 11.1) {
        const vm::Atom error = s.construct(s.definition("Error"),
                                           {s.strAtom("FullTween error! Please update your QuickTween class or try deleting your ASO files. FullTween requires a more recent version.")});
        s.core->throwAtom(error);
    }
    vars = s.get(self, f::vars);
    s.setFlag(self, yoyo, s.truthy(s.prop(vars, "yoyo")));
    readRepeats(s, self, vars);
    s.setFlag(self, f::cacheIsDirty, true);
    for (const char* key : {"onCompleteListener", "onUpdateListener", "onStartListener", "onRepeatListener", "onReverseCompleteListener"}) {
        if (!s.truthy(s.prop(vars, key)))
            continue;
        s.call(self, initDispatcher, {});
        if (duration == 0 && s.number(self, f::delay) == 0) {
            dispatch(s, self, "change");
            dispatch(s, self, "complete");
        }
        break;
    }
    if (s.has(vars, "timeScale") && !s.instanceOf(target, s.gameClass(GameBlock::ClassName::TweenCore)))
        s.setNumber(self, f::timeScale, s.toNumber(s.prop(vars, "timeScale")));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_renderTime(vm::VMObject* self, double time, int32_t suppressEvents, int32_t force, vm::MethodEnv* env)
{
    TweenScript s(env);
    bool complete = false;
    bool ratioNeeded = false;
    bool repeated = false;
    if (!s.flag(self, f::active) && !s.flag(self, f::paused))
        s.setFlag(self, f::active, true);
    const double total = totalLength(s, self);
    const double previous = s.number(self, f::time);
    const double duration = s.number(self, f::duration);
    double ratio = s.number(self, f::ratio);
    double cycleTime;
    if (time >= total) {
        s.setNumber(self, f::totalTime, total);
        cycleTime = duration;
        ratio = 1;
        complete = true;
        if (duration == 0) {
            const double rawPrevious = s.number(self, f::rawPrevTime);
            if ((time == 0 || rawPrevious < 0) && rawPrevious != time)
                force = 1;
            s.setNumber(self, f::rawPrevTime, time);
        }
    } else if (time <= 0) {
        if (time < 0) {
            s.setFlag(self, f::active, false);
            if (duration == 0) {
                if (s.number(self, f::rawPrevTime) > 0) {
                    force = 1;
                    complete = true;
                }
                s.setNumber(self, f::rawPrevTime, time);
            }
        }
        ratio = 0;
        cycleTime = 0;
        s.setNumber(self, f::totalTime, 0);
        if (s.flag(self, f::reversed) && previous != 0)
            complete = true;
    } else {
        cycleTime = time;
        s.setNumber(self, f::totalTime, time);
        ratioNeeded = true;
    }
    const int32_t repeats = s.integer(self, repeatCount);
    const bool mirrored = s.flag(self, yoyo);
    if (repeats != 0) {
        if (complete) {
            // The last cycle ran backwards: the tween ends at its start values.
            if (mirrored && repeats % 2 != 0) {
                cycleTime = 0;
                ratio = 0;
            }
        } else if (time > 0) {
            const double cycle = duration + s.number(self, repeatDelay);
            const uint32_t before = uint32_t(s.integer(self, cyclesComplete));
            const double totalTime = s.number(self, f::totalTime);
            const uint32_t cycles = uint32_t(int32_t(totalTime / cycle));
            s.set(self, cyclesComplete, s.core->uintToAtom(cycles));
            cycleTime = cycle * (totalTime / cycle - cycles);
            repeated = cycles != before;
            if (mirrored && cycles % 2 != 0) {
                cycleTime = duration - cycleTime;
            } else if (cycleTime >= duration) {
                cycleTime = duration;
                ratio = 1;
                ratioNeeded = false;
            }
            if (cycleTime <= 0) {
                cycleTime = 0;
                ratio = 0;
                ratioNeeded = false;
            }
        }
    }
    s.setNumber(self, f::time, cycleTime);
    s.setNumber(self, f::ratio, ratio);
    // A render that starts a new cycle reports it, even when the cycle's time equals the last one.
    if (previous == cycleTime && !force && !repeated)
        return vm::kUndefinedAtom;
    if (!s.flag(self, f::initted))
        s.call(self, f::init, {});
    if (ratioNeeded) {
        const double t = cycleTime / duration;
        const uint32_t p = uint32_t(s.integer(self, easePower));
        switch (s.integer(self, easeType)) {
        case 0:
            ratio = f::easeAt(s, self, cycleTime, duration);
            break;
        case 1:
            ratio = power(t, p);
            break;
        case 2:
            ratio = 1 - power(1 - t, p);
            break;
        default:
            ratio = t < 0.5 ? power(t * 2, p) * 0.5 : 1 - power((1 - t) * 2, p) * 0.5;
            break;
        }
        s.setNumber(self, f::ratio, ratio);
    }
    const vm::Atom vars = s.get(self, f::vars);
    if (previous == 0 && s.number(self, f::totalTime) != 0 && !suppressEvents) {
        const vm::Atom onStart = s.prop(vars, "onStart");
        if (s.truthy(onStart))
            s.apply(onStart, s.prop(vars, "onStartParams"));
        dispatch(s, self, "init");
    }
    f::writeProperties(s, self, ratio);
    if (s.flag(self, f::hasUpdate) && !suppressEvents)
        s.apply(s.prop(vars, "onUpdate"), s.prop(vars, "onUpdateParams"));
    if (s.flag(self, hasUpdateListener) && !suppressEvents)
        dispatch(s, self, "change");
    if (complete) {
        if (s.flag(self, f::hasPlugins) && s.object(self, f::firstPropTween)) {
            const vm::Atom hook = s.prop(quickClass(s), "onPluginEvent");
            if (s.isFunction(hook))
                s.callFunction(hook, {s.strAtom("onComplete"), self->toAtom()});
        }
        s.call(self, f::complete, {vm::kTrueAtom, s.boolean(suppressEvents)});
    } else if (repeated && !suppressEvents) {
        const vm::Atom onRepeat = s.prop(vars, "onRepeat");
        if (s.truthy(onRepeat))
            s.apply(onRepeat, s.prop(vars, "onRepeatParams"));
        dispatch(s, self, "repeat");
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_complete(vm::VMObject* self, int32_t skipRender, int32_t suppressEvents, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!f::endRun(s, self, skipRender, suppressEvents))
        return vm::kUndefinedAtom;
    // A forward finish is at the end of the last cycle; a yoyo tween with an odd repeat count
    // shows its start values there, yet it has finished all the same.
    const bool reversed = s.flag(self, f::reversed);
    const bool atEnd = s.number(self, f::time) == s.number(self, f::duration) ||
                       (s.integer(self, repeatCount) != 0 && s.number(self, f::totalTime) == totalLength(s, self));
    const vm::Atom vars = s.get(self, f::vars);
    if (atEnd && !reversed) {
        const vm::Atom onComplete = s.prop(vars, "onComplete");
        if (s.truthy(onComplete))
            s.apply(onComplete, s.prop(vars, "onCompleteParams"));
        dispatch(s, self, "complete");
    } else if (reversed && s.number(self, f::totalTime) == 0) {
        const vm::Atom onReverseComplete = s.prop(vars, "onReverseComplete");
        if (s.truthy(onReverseComplete))
            s.apply(onReverseComplete, s.prop(vars, "onReverseCompleteParams"));
        dispatch(s, self, "reverseComplete");
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_invalidate(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom vars = s.get(self, f::vars);
    // A loose comparison, unlike the constructor: 1 and "1" count, 2 does not.
    s.setFlag(self, yoyo, s.looseEquals(s.prop(vars, "yoyo"), vm::kTrueAtom));
    readRepeats(s, self, vars);
    s.setFlag(self, hasUpdateListener, false);
    for (const char* key : {"onCompleteListener", "onUpdateListener", "onStartListener"}) {
        if (!vm::atomIsNullOrUndefined(s.prop(vars, key))) {
            s.call(self, initDispatcher, {});
            break;
        }
    }
    s.call(self, f::setDirtyCache, {vm::kTrueAtom});
    return QuickBodies::QuickTween_invalidate(self, env);
}

vm::Atom Bodies::FullTween_init(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom vars = s.get(self, f::vars);
    const vm::Atom startAt = s.prop(vars, "startAt");
    if (s.truthy(startAt)) {
        s.setProp(startAt, "overwrite", s.core->intToAtom(0));
        s.setProp(startAt, "immediateRender", vm::kTrueAtom);
        newTween(s, s.gameClass(GameBlock::ClassName::FullTween), s.get(self, f::target), 0, startAt);
    }
    QuickBodies::QuickTween_init(self, env);
    const vm::Atom quick = quickClass(s);
    vm::VMObject* fast = asObject(s.prop(quick, "fastEaseLookup"));
    const vm::Atom ease = s.get(self, f::ease);
    if (fast && fast->hasAtomProperty(ease)) {
        vm::VMObject* entry = asObject(fast->getAtomProperty(ease));
        s.set(self, easeType, s.core->uintToAtom(s.core->atomToInt32(s.at(entry, 0))));
        s.set(self, easePower, s.core->uintToAtom(s.core->atomToInt32(s.at(entry, 1))));
    }
    const vm::Atom roundProps = s.prop(vars, "roundProps");
    const vm::Atom plugins = s.prop(quick, "plugins");
    if (vm::atomIsNullOrUndefined(roundProps) || !s.has(plugins, "roundProps"))
        return vm::kUndefinedAtom;
    vm::VMObject* names = TweenScript::asArray(roundProps);
    if (!names)
        return vm::kUndefinedAtom;
    vm::VMObject* rounder = nullptr;
    const vm::Atom multiple = s.strAtom("_MULTIPLE_");
    for (uint32_t i = s.length(names); i-- > 0;) {
        vm::String* name = s.core->internAtom(s.core->atomToString(s.at(names, i))->toAtom());
        for (vm::VMObject* pt = s.object(self, f::firstPropTween); pt; pt = s.object(pt, f::ptNext)) {
            vm::VMObject* plugin = s.flag(pt, f::ptIsPlugin) ? asObject(s.get(pt, f::ptTarget)) : nullptr;
            if (s.get(pt, f::ptName) == name->toAtom()) {
                if (plugin) {
                    s.setFlag(plugin, f::plRound, true);
                    continue;
                }
                if (!rounder) {
                    rounder = asObject(s.construct(s.prop(plugins, "roundProps"), {}));
                    s.call(rounder, roundAdd, {s.get(pt, f::ptTarget), name->toAtom(), s.get(pt, f::ptStart), s.get(pt, f::ptChange)});
                    s.setFlag(self, f::hasPlugins, true);
                    vm::VMObject* first = s.object(self, f::firstPropTween);
                    s.set(self, f::firstPropTween,
                          s.call(self, insertPropTween, {rounder->toAtom(), s.strAtom("changeFactor"), s.num(0), s.num(1), multiple,
                                                         vm::kTrueAtom, first ? first->toAtom() : vm::kNullObjectAtom}));
                } else {
                    s.call(rounder, roundAdd, {s.get(pt, f::ptTarget), name->toAtom(), s.get(pt, f::ptStart), s.get(pt, f::ptChange)});
                }
                s.call(self, removePropTween, {pt->toAtom()});
            } else if (plugin && s.get(pt, f::ptName) == multiple && !s.flag(plugin, f::plRound)) {
                vm::VMObject* owned = s.object(plugin, f::plOverwriteProps);
                for (uint32_t j = 0, n = owned ? s.length(owned) : 0; j < n; ++j)
                    if (s.core->internAtom(s.at(owned, j)) == name)
                        s.setFlag(plugin, f::plRound, true);
            }
        }
    }
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::FullTween_insertPropTween(vm::VMObject* self, vm::Atom target, vm::String* property, double start, vm::Atom end,
                                                vm::String* name, int32_t isPlugin, vm::VMObject* nextNode, vm::MethodEnv* env)
{
    TweenScript s(env);
    const double change = s.isNumber(end) ? s.toNumber(end) - start : s.toNumber(end);
    const vm::Atom nameAtom = name ? name->toAtom() : vm::kNullStringAtom;
    vm::VMObject* pt = asObject(s.construct(s.gameClass(GameBlock::ClassName::PropTween),
                                            {target, property ? property->toAtom() : vm::kNullStringAtom, s.num(start), s.num(change),
                                             nameAtom, s.boolean(isPlugin), nextNode ? nextNode->toAtom() : vm::kNullObjectAtom,
                                             s.core->intToAtom(0)}));
    const vm::Atom lookup = s.get(self, f::propTweenLookup);
    vm::VMObject* names = isPlugin ? s.object(asObject(target), f::plOverwriteProps) : nullptr;
    if (isPlugin && names && s.core->internAtom(nameAtom) == s.str("_MULTIPLE_")) {
        for (uint32_t i = s.length(names); i-- > 0;)
            s.setProp(lookup, s.core->internAtom(s.at(names, i)), pt->toAtom());
    } else {
        s.setProp(lookup, s.core->internAtom(nameAtom), pt->toAtom());
    }
    return pt;
}

int32_t Bodies::FullTween_removePropTween(vm::VMObject* self, vm::VMObject* propTween, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* next = s.object(propTween, f::ptNext);
    vm::VMObject* prev = s.object(propTween, f::ptPrev);
    if (next)
        s.setObject(next, f::ptPrev, prev);
    if (prev)
        s.setObject(prev, f::ptNext, next);
    else if (s.object(self, f::firstPropTween) == propTween)
        s.setObject(self, f::firstPropTween, next);
    if (s.flag(propTween, f::ptIsPlugin)) {
        const vm::Atom plugin = s.get(propTween, f::ptTarget);
        const vm::Atom onDisable = s.prop(plugin, "onDisable");
        if (s.truthy(onDisable)) {
            s.callFunction(onDisable, {});
            if (s.flag(asObject(plugin), f::plActiveDisable))
                return 1;
        }
    }
    return 0;
}

vm::Atom Bodies::FullTween_updateTo(vm::VMObject* self, vm::Atom vars, int32_t resetDuration, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom ownVars = s.get(self, f::vars);
    if (!s.flag(self, f::initted)) {
        copyKeys(s, vars, ownVars);
        return vm::kUndefinedAtom;
    }
    if (!resetDuration)
        s.setProp(self->toAtom(), "totalTime", s.num(0));
    s.call(self, f::killVars, {vars, vm::kFalseAtom});
    const vm::Atom quick = quickClass(s);
    const vm::Atom reserved = s.get(asObject(quick), f::reservedProps);
    const vm::Atom plugins = s.prop(quick, "plugins");
    const vm::Atom target = s.get(self, f::target);
    bool prioritize = false;
    std::vector<vm::Atom> keys;
    s.forEachKey(vars, [&](vm::Atom key) { keys.push_back(s.core->internAtom(key)->toAtom()); });
    auto front = [&]() {
        vm::VMObject* first = s.object(self, f::firstPropTween);
        return first ? first->toAtom() : vm::kNullObjectAtom;
    };
    for (const vm::Atom key : keys) {
        vm::String* name = s.core->internAtom(key);
        const vm::Atom value = s.prop(vars, name);
        bool handled = s.hasKey(reserved, key);
        if (!handled && s.hasKey(plugins, key)) {
            vm::VMObject* plugin = asObject(s.construct(s.prop(plugins, name), {}));
            if (s.truthy(s.call(plugin, f::plOnInitTween, {target, value, self->toAtom()}))) {
                vm::VMObject* owned = s.object(plugin, f::plOverwriteProps);
                const uint32_t count = owned ? s.length(owned) : 0;
                vm::VMObject* kill = s.newObject();
                for (uint32_t i = 0; i < count; ++i)
                    s.setProp(kill->toAtom(), s.core->internAtom(s.at(owned, i)), vm::kTrueAtom);
                s.call(self, f::killVars, {kill->toAtom(), vm::kFalseAtom});
                const vm::Atom node = count == 1 ? s.core->internAtom(s.at(owned, 0))->toAtom() : s.strAtom("_MULTIPLE_");
                vm::VMObject* pt = asObject(s.call(self, insertPropTween, {plugin->toAtom(), s.strAtom("changeFactor"), s.num(0), s.num(1),
                                                                           node, vm::kTrueAtom, front()}));
                s.setObject(self, f::firstPropTween, pt);
                s.setFlag(self, f::hasPlugins, true);
                const int32_t priority = s.integer(plugin, f::plPriority);
                if (priority != 0) {
                    s.set(pt, f::ptPriority, s.core->intToAtom(priority));
                    prioritize = true;
                }
                handled = true;
            }
        }
        if (!handled) {
            const double start = s.toNumber(s.prop(target, name));
            s.set(self, f::firstPropTween, s.call(self, insertPropTween, {target, key, s.num(start), value, key, vm::kFalseAtom, front()}));
        }
        s.setProp(ownVars, name, value);
    }
    if (prioritize) {
        const vm::Atom hook = s.prop(quick, "onPluginEvent");
        if (s.isFunction(hook))
            s.callFunction(hook, {s.strAtom("onInit"), self->toAtom()});
    }
    if (resetDuration && s.number(self, f::totalTime) != 0)
        s.call(self, adjustStartValues, {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_setDestination(vm::VMObject* self, vm::String* property, vm::Atom value, int32_t adjustStart, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* vars = s.newObject();
    s.setProp(vars->toAtom(), property, value);
    s.call(self, updateTo, {vars->toAtom(), s.boolean(adjustStart)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_adjustStartValues(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (s.number(self, f::time) == 0)
        return vm::kUndefinedAtom;
    // At its end a tween has nothing left to rebase: 1 / (1 - ratio) would not be finite.
    const double ratio = s.number(self, f::ratio);
    if (ratio >= 1)
        return vm::kUndefinedAtom;
    const double factor = 1 / (1 - ratio);
    for (vm::VMObject* pt = s.object(self, f::firstPropTween); pt; pt = s.object(pt, f::ptNext)) {
        if (s.flag(pt, f::ptIsPlugin))
            continue;
        const double end = s.number(pt, f::ptStart) + s.number(pt, f::ptChange);
        const double now = s.toNumber(s.prop(s.get(pt, f::ptTarget), s.core->internAtom(s.get(pt, f::ptProperty))));
        const double change = factor * (end - now);
        s.setNumber(pt, f::ptChange, change);
        s.setNumber(pt, f::ptStart, end - change);
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_killProperties(vm::VMObject* self, vm::VMObject* names, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* lookup = s.newObject();
    for (uint32_t i = names ? s.length(names) : 0; i-- > 0;)
        s.setProp(lookup->toAtom(), s.core->internAtom(s.at(names, i)), vm::kTrueAtom);
    s.call(self, f::killVars, {lookup->toAtom(), vm::kTrueAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_initDispatcher(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (vm::atomIsNullOrUndefined(s.get(self, dispatcher)))
        s.set(self, dispatcher,
              s.construct(ScriptCalls::playerClass(env, api::PlayerApiFixtureBlock::ClassId::EventDispatcher), {self->toAtom()}));
    const vm::Atom vars = s.get(self, f::vars);
    const vm::Atom target = s.get(self, dispatcher);
    const std::pair<const char*, const char*> pairs[] = {{"onStartListener", "init"},
                                                         {"onUpdateListener", "change"},
                                                         {"onCompleteListener", "complete"},
                                                         {"onRepeatListener", "repeat"},
                                                         {"onReverseCompleteListener", "reverseComplete"}};
    for (const auto& [key, type] : pairs) {
        const vm::Atom listener = s.prop(vars, key);
        if (!s.isFunction(listener))
            continue;
        s.callMethod(target, "addEventListener", {s.strAtom(type), listener, vm::kFalseAtom, s.core->intToAtom(0), vm::kTrueAtom});
        if (std::string(type) == "change")
            s.setFlag(self, hasUpdateListener, true);
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_addEventListener(vm::VMObject* self, vm::String* type, vm::VMObject* listener, int32_t useCapture,
                                            int32_t priority, int32_t useWeakReference, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (vm::atomIsNullOrUndefined(s.get(self, dispatcher)))
        s.call(self, initDispatcher, {});
    const vm::Atom typeAtom = type ? type->toAtom() : vm::kNullStringAtom;
    if (type && s.core->internAtom(typeAtom) == s.str("change"))
        s.setFlag(self, hasUpdateListener, true);
    s.callMethod(s.get(self, dispatcher), "addEventListener",
                 {typeAtom, listener ? listener->toAtom() : vm::kNullObjectAtom, s.boolean(useCapture), s.core->intToAtom(priority),
                  s.boolean(useWeakReference)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_removeEventListener(vm::VMObject* self, vm::String* type, vm::VMObject* listener, int32_t useCapture,
                                               vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom target = s.get(self, dispatcher);
    if (!vm::atomIsNullOrUndefined(target))
        s.callMethod(target, "removeEventListener", {type ? type->toAtom() : vm::kNullStringAtom,
                                                     listener ? listener->toAtom() : vm::kNullObjectAtom, s.boolean(useCapture)});
    return vm::kUndefinedAtom;
}

int32_t Bodies::FullTween_hasEventListener(vm::VMObject* self, vm::String* type, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom target = s.get(self, dispatcher);
    return !vm::atomIsNullOrUndefined(target) &&
           s.truthy(s.callMethod(target, "hasEventListener", {type ? type->toAtom() : vm::kNullStringAtom}));
}

int32_t Bodies::FullTween_willTrigger(vm::VMObject* self, vm::String* type, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom target = s.get(self, dispatcher);
    return !vm::atomIsNullOrUndefined(target) && s.truthy(s.callMethod(target, "willTrigger", {type ? type->toAtom() : vm::kNullStringAtom}));
}

int32_t Bodies::FullTween_dispatchEvent(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom target = s.get(self, dispatcher);
    return !vm::atomIsNullOrUndefined(target) && s.truthy(s.callMethod(target, "dispatchEvent", {e ? e->toAtom() : vm::kNullObjectAtom}));
}

double Bodies::FullTween_get_currentProgress(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::time) / s.toNumber(s.prop(self->toAtom(), "duration"));
}

vm::Atom Bodies::FullTween_set_currentProgress(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    // The cycle offset leaves the repeat delay out, as the library always has.
    const double time = s.toNumber(s.prop(self->toAtom(), "duration")) * n + s.integer(self, cyclesComplete) * s.number(self, f::duration);
    s.call(self, f::setTotalTime, {s.num(time), vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

double Bodies::FullTween_get_totalProgress(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::totalTime) / s.toNumber(s.prop(self->toAtom(), "totalDuration"));
}

vm::Atom Bodies::FullTween_set_totalProgress(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::setTotalTime, {s.num(s.toNumber(s.prop(self->toAtom(), "totalDuration")) * n), vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_set_currentTime(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const uint32_t cycles = uint32_t(s.integer(self, cyclesComplete));
    if (cycles != 0) {
        const double duration = s.toNumber(s.prop(self->toAtom(), "duration"));
        const double delay = s.number(self, repeatDelay);
        if (s.flag(self, yoyo) && cycles % 2 != 0)
            n = (duration - n) + cycles * (s.number(self, f::duration) + delay);
        else
            n = n + cycles * (duration + delay);
    }
    s.call(self, f::setTotalTime, {s.num(n), vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

double Bodies::FullTween_get_totalDuration(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (s.flag(self, f::cacheIsDirty)) {
        const int32_t repeats = s.integer(self, repeatCount);
        const double total = repeats == -1 ? kEndless
                                           : s.number(self, f::duration) * (repeats + 1) + s.number(self, repeatDelay) * repeats;
        s.setNumber(self, f::totalDuration, total);
        s.setFlag(self, f::cacheIsDirty, false);
    }
    return s.number(self, f::totalDuration);
}

vm::Atom Bodies::FullTween_set_totalDuration(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const int32_t repeats = s.integer(self, repeatCount);
    if (repeats == -1)
        return vm::kUndefinedAtom;
    GameTweenCoreBodies::TweenCore_set_duration(self, (n - repeats * s.number(self, repeatDelay)) / (repeats + 1), env);
    return vm::kUndefinedAtom;
}

double Bodies::FullTween_get_timeScale(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::timeScale);
}

vm::Atom Bodies::FullTween_set_timeScale(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (n == 0)
        n = kSmallestScale;
    const double pauseTime = s.number(self, f::pauseTime);
    vm::VMObject* timeline = s.object(self, f::timeline);
    const double reference = !std::isnan(pauseTime) ? pauseTime : (timeline ? s.number(timeline, f::totalTime) : 0);
    const double start = s.number(self, f::startTime);
    s.setNumber(self, f::startTime, reference - (reference - start) * s.number(self, f::timeScale) / n);
    s.setNumber(self, f::timeScale, n);
    s.call(self, f::setDirtyCache, {vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

int32_t Bodies::FullTween_get_repeat(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.integer(self, repeatCount);
}

vm::Atom Bodies::FullTween_set_repeat(vm::VMObject* self, int32_t n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.set(self, repeatCount, s.core->intToAtom(n));
    s.call(self, f::setDirtyCache, {vm::kTrueAtom});
    return vm::kUndefinedAtom;
}

double Bodies::FullTween_get_repeatDelay(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, repeatDelay);
}

vm::Atom Bodies::FullTween_set_repeatDelay(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setNumber(self, repeatDelay, n);
    s.call(self, f::setDirtyCache, {vm::kTrueAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    FullTween_storeConstants(self, env);
    TweenScript s(env);
    const vm::Atom manager = s.gameClass(GameBlock::ClassName::OverwriteManager);
    const int32_t mode = s.truthy(s.prop(manager, "enabled")) ? s.toInt(s.prop(manager, "mode"))
                                                              : s.toInt(s.callMethod(manager, "init", {s.core->intToAtom(2)}));
    s.set(self, overwriteMode, s.core->intToAtom(mode));
    const vm::Atom killTweensOf = s.prop(quickClass(s), "killTweensOf");
    s.setProp(self->toAtom(), "killTweensOf", killTweensOf);
    s.setProp(self->toAtom(), "killDelayedCallsTo", killTweensOf);
    const uint32_t pluginNames[] = {
        GameBlock::ClassName::AutoAlphaPlugin,         GameBlock::ClassName::EndArrayPlugin,
        GameBlock::ClassName::FramePlugin,             GameBlock::ClassName::RemoveTintPlugin,
        GameBlock::ClassName::TintPlugin,              GameBlock::ClassName::VisiblePlugin,
        GameBlock::ClassName::VolumePlugin,            GameBlock::ClassName::BevelFilterPlugin,
        GameBlock::ClassName::BezierPlugin,            GameBlock::ClassName::BezierThroughPlugin,
        GameBlock::ClassName::BlurFilterPlugin,        GameBlock::ClassName::ColorMatrixFilterPlugin,
        GameBlock::ClassName::ColorTransformPlugin,    GameBlock::ClassName::DropShadowFilterPlugin,
        GameBlock::ClassName::FrameLabelPlugin,        GameBlock::ClassName::GlowFilterPlugin,
        GameBlock::ClassName::HexColorsPlugin,         GameBlock::ClassName::RoundPropsPlugin,
        GameBlock::ClassName::ShortRotationPlugin};
    vm::VMObject* classes = s.newArray();
    for (const uint32_t name : pluginNames)
        s.push(classes, s.gameClass(name));
    // An entry without its own API constant, which activation passes over.
    s.push(classes, s.newObject()->toAtom());
    s.callMethod(s.gameClass(GameBlock::ClassName::TweenPlugin), "activate", {classes->toAtom()});
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::FullTween_static_to(vm::VMObject* self, vm::Atom target, double duration, vm::Atom vars, vm::MethodEnv* env)
{
    TweenScript s(env);
    return newTween(s, self->toAtom(), target, duration, vars);
}

vm::VMObject* Bodies::FullTween_static_from(vm::VMObject* self, vm::Atom target, double duration, vm::Atom vars, vm::MethodEnv* env)
{
    TweenScript s(env);
    setRunBackwards(s, vars);
    return newTween(s, self->toAtom(), target, duration, vars);
}

vm::VMObject* Bodies::FullTween_static_fromTo(vm::VMObject* self, vm::Atom target, double duration, vm::Atom fromVars, vm::Atom toVars,
                                              vm::MethodEnv* env)
{
    TweenScript s(env);
    setStartAt(s, fromVars, toVars);
    return newTween(s, self->toAtom(), target, duration, toVars);
}

vm::VMObject* Bodies::FullTween_static_allTo(vm::VMObject* self, vm::VMObject* targets, double duration, vm::Atom vars, double stagger,
                                             vm::VMObject* onCompleteAll, vm::VMObject* onCompleteAllParams, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!targets || vm::atomIsNullOrUndefined(vars))
        s.toplevel->throwNullOrUndefined(targets ? vars : vm::kNullObjectAtom);
    const uint32_t count = s.length(targets);
    vm::VMObject* made = s.newArray();
    const vm::Atom delay = s.prop(vars, "delay");
    double currentDelay = s.truthy(delay) ? s.toNumber(delay) : 0;
    const int32_t step = s.toInt(s.num(stagger));
    const uint32_t lastIndex = step >= 1 && count > 0 ? count - 1 : 0;
    vm::Atom proxy = vm::kNullObjectAtom;
    if (onCompleteAll) {
        vm::VMObject* completion = asObject(s.construct(s.gameClass(GameBlock::ClassName::BatchCompletion), {}));
        const vm::Atom c = completion->toAtom();
        s.setProp(c, "onComplete", s.prop(vars, "onComplete"));
        s.setProp(c, "onCompleteParams", s.prop(vars, "onCompleteParams"));
        s.setProp(c, "onCompleteAll", onCompleteAll->toAtom());
        s.setProp(c, "onCompleteAllParams", onCompleteAllParams ? onCompleteAllParams->toAtom() : vm::kNullObjectAtom);
        proxy = ScriptCalls::boundMethod(env, completion, "run");
    }
    for (uint32_t i = 0; i < count; ++i) {
        vm::VMObject* copy = s.newObject();
        copyKeys(s, vars, copy->toAtom());
        s.setProp(copy->toAtom(), "delay", s.num(currentDelay));
        if (i == lastIndex && onCompleteAll)
            s.setProp(copy->toAtom(), "onComplete", proxy);
        s.push(made, newTween(s, self->toAtom(), s.at(targets, i), duration, copy->toAtom())->toAtom());
        currentDelay += step;
    }
    return made;
}

vm::VMObject* Bodies::FullTween_static_allFrom(vm::VMObject* self, vm::VMObject* targets, double duration, vm::Atom vars, double stagger,
                                               vm::VMObject* onCompleteAll, vm::VMObject* onCompleteAllParams, vm::MethodEnv* env)
{
    TweenScript s(env);
    setRunBackwards(s, vars);
    return FullTween_static_allTo(self, targets, duration, vars, stagger, onCompleteAll, onCompleteAllParams, env);
}

vm::VMObject* Bodies::FullTween_static_allFromTo(vm::VMObject* self, vm::VMObject* targets, double duration, vm::Atom fromVars,
                                                 vm::Atom toVars, double stagger, vm::VMObject* onCompleteAll,
                                                 vm::VMObject* onCompleteAllParams, vm::MethodEnv* env)
{
    TweenScript s(env);
    setStartAt(s, fromVars, toVars);
    return FullTween_static_allTo(self, targets, duration, toVars, stagger, onCompleteAll, onCompleteAllParams, env);
}

vm::VMObject* Bodies::FullTween_static_delayedCall(vm::VMObject* self, double delay, vm::VMObject* onComplete,
                                                   vm::VMObject* onCompleteParams, int32_t useFrames, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom function = onComplete ? onComplete->toAtom() : vm::kNullObjectAtom;
    const vm::Atom vars = s.newObject()->toAtom();
    s.setProp(vars, "delay", s.num(delay));
    s.setProp(vars, "onComplete", function);
    s.setProp(vars, "onCompleteParams", onCompleteParams ? onCompleteParams->toAtom() : vm::kNullObjectAtom);
    s.setProp(vars, "immediateRender", vm::kFalseAtom);
    s.setProp(vars, "useFrames", s.boolean(useFrames));
    s.setProp(vars, "overwrite", s.core->intToAtom(0));
    return newTween(s, self->toAtom(), function, 0, vars);
}

vm::VMObject* Bodies::FullTween_static_getTweensOf(vm::VMObject*, vm::Atom target, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* registry = asObject(s.prop(quickClass(s), "masterList"));
    return toArray(s, liveTweens(s, TweenScript::asArray(registry->getAtomProperty(target))));
}

int32_t Bodies::FullTween_static_isTweening(vm::VMObject* self, vm::Atom target, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* tweens = FullTween_static_getTweensOf(self, target, env);
    for (uint32_t i = s.length(tweens); i-- > 0;) {
        vm::VMObject* tween = asObject(s.at(tweens, i));
        if (s.flag(tween, f::active))
            return 1;
        // A tween that starts on this very frame.
        vm::VMObject* timeline = s.object(tween, f::timeline);
        if (timeline && s.number(tween, f::startTime) == s.number(timeline, f::time) && s.flag(timeline, f::active))
            return 1;
    }
    return 0;
}

vm::VMObject* Bodies::FullTween_static_getAllTweens(vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    return toArray(s, allLiveTweens(s));
}

vm::Atom Bodies::FullTween_static_killAll(vm::VMObject*, int32_t complete, int32_t tweens, int32_t delayedCalls, vm::MethodEnv* env)
{
    TweenScript s(env);
    const std::vector<vm::VMObject*> all = allLiveTweens(s);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!selected(s, *it, tweens, delayedCalls))
            continue;
        if (complete)
            s.call(*it, f::complete, {vm::kFalseAtom, vm::kFalseAtom});
        else
            s.call(*it, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_static_killChildTweensOf(vm::VMObject*, vm::VMObject* parent, int32_t complete, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom displayObject = ScriptCalls::playerClass(env, api::PlayerApiFixtureBlock::ClassId::DisplayObject);
    const std::vector<vm::VMObject*> all = allLiveTweens(s);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const vm::Atom target = s.get(*it, f::target);
        if (!parent || !s.instanceOf(target, displayObject))
            continue;
        for (vm::Atom up = s.prop(target, "parent"); !vm::atomIsNullOrUndefined(up); up = s.prop(up, "parent")) {
            if (asObject(up) != parent)
                continue;
            if (complete)
                s.call(*it, f::complete, {vm::kFalseAtom, vm::kFalseAtom});
            else
                s.call(*it, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
        }
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FullTween_static_pauseAll(vm::VMObject* self, int32_t tweens, int32_t delayedCalls, vm::MethodEnv* env)
{
    return FullTween_static_changePause(self, 1, tweens, delayedCalls, env);
}

vm::Atom Bodies::FullTween_static_resumeAll(vm::VMObject* self, int32_t tweens, int32_t delayedCalls, vm::MethodEnv* env)
{
    return FullTween_static_changePause(self, 0, tweens, delayedCalls, env);
}

vm::Atom Bodies::FullTween_static_changePause(vm::VMObject*, int32_t pause, int32_t tweens, int32_t delayedCalls, vm::MethodEnv* env)
{
    TweenScript s(env);
    const std::vector<vm::VMObject*> all = allLiveTweens(s);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (selected(s, *it, tweens, delayedCalls))
            s.setProp((*it)->toAtom(), "paused", s.boolean(pause));
    return vm::kUndefinedAtom;
}

double Bodies::FullTween_static_get_globalTimeScale(vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* root = asObject(s.prop(quickClass(s), "rootTimeline"));
    return root ? s.number(root, f::timeScale) : 1;
}

vm::Atom Bodies::FullTween_static_set_globalTimeScale(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (n == 0)
        n = kSmallestScale;
    const vm::Atom quick = quickClass(s);
    if (!asObject(s.prop(quick, "rootTimeline")))
        s.callMethod(quick, "to", {s.newObject()->toAtom(), s.num(0), s.newObject()->toAtom()});
    vm::VMObject* seconds = asObject(s.prop(quick, "rootTimeline"));
    vm::VMObject* frames = asObject(s.prop(quick, "rootFramesTimeline"));
    auto anchor = [&](vm::VMObject* timeline, double now) {
        const double start = s.number(timeline, f::startTime);
        s.setNumber(timeline, f::startTime, now - (now - start) * s.number(timeline, f::timeScale) / n);
    };
    anchor(seconds, api::SkellanUtilScript::getTimer(self) * 0.001);
    anchor(frames, s.toNumber(s.prop(quick, "rootFrame")));
    s.setNumber(seconds, f::timeScale, n);
    s.setNumber(frames, f::timeScale, n);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BatchCompletion_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    runBaseConstructor(env, self, {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BatchCompletion_run(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom own = s.prop(self->toAtom(), "onComplete");
    if (!vm::atomIsNullOrUndefined(own))
        s.apply(own, s.prop(self->toAtom(), "onCompleteParams"));
    s.apply(s.prop(self->toAtom(), "onCompleteAll"), s.prop(self->toAtom(), "onCompleteAllParams"));
    return vm::kUndefinedAtom;
}

} // namespace game::gameFullTween
