// The property tween, its registry of tweens by target and the engine clock; the overwrite manager
// that settles which tweens of one target give way to a new one.
#include "GameBlock.h"
#include "GameQuickTweenBodies.h"
#include "GameTweenCoreBodies.h"
#include "PlayerApiFixtureBlock.h"

#include "api/natives/system/SkellanUtilScript.h"
#include "game/ScriptCalls.h"
#include "game/lib/tween/TweenFields.h"

#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <vector>

namespace game::tween {

double easeAt(TweenScript& s, vm::VMObject* self, double time, double duration)
{
    return s.callNumbers(s.get(self, ease), time, 0, 1, duration);
}

void writeProperties(TweenScript& s, vm::VMObject* self, double ratio)
{
    for (vm::VMObject* pt = s.object(self, firstPropTween); pt; pt = s.object(pt, ptNext)) {
        vm::String* property = s.core->internIfNeeded(s.core->atomToString(s.get(pt, ptProperty)));
        s.setPropNumber(s.get(pt, ptTarget), property, s.number(pt, ptStart) + ratio * s.number(pt, ptChange));
    }
}

} // namespace game::tween

namespace game::gameQuickTween {

using CoreBodies = GameTweenCoreBodies;
namespace f = tween;

namespace {

// Keys of a tween's vars that configure it and are never tweened as properties. "reversed" is
// not among them: it sets the tween's direction and is also tweened on the target like any other.
constexpr const char* kReservedKeys[] = {
    "ease", "delay", "overwrite", "onComplete", "onCompleteParams", "useFrames", "runBackwards", "startAt", "onUpdate",
    "onUpdateParams", "roundProps", "onStart", "onStartParams", "onReverseComplete", "onReverseCompleteParams", "onRepeat",
    "onRepeatParams", "proxiedEase", "easeParams", "yoyo", "onCompleteListener", "onUpdateListener", "onStartListener",
    "onReverseCompleteListener", "onRepeatListener", "orientToBezier", "timeScale", "immediateRender", "repeat",
    "repeatDelay", "timeline", "data", "paused"};

constexpr int32_t kSweepFrames = 60;

vm::VMObject* quickClass(TweenScript& s)
{
    return asObject(s.gameClass(GameBlock::ClassName::QuickTween));
}

void runBaseConstructor(vm::MethodEnv* env, vm::VMObject* self, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {self->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    env->vtable()->base()->init()->invoke(int32_t(arguments.size()), argv.data());
}

void appendToRegistry(TweenScript& s, vm::VMObject* self)
{
    vm::VMObject* registry = s.object(quickClass(s), f::masterList);
    const vm::Atom target = s.get(self, f::target);
    if (vm::VMObject* tweens = TweenScript::asArray(registry->getAtomProperty(target)))
        s.push(tweens, self->toAtom());
    else
        registry->setAtomProperty(target, s.newArray({self->toAtom()})->toAtom());
}

// The plugin event hook, when plugins are active.
vm::Atom pluginEvent(TweenScript& s, const char* name, vm::VMObject* tween)
{
    const vm::Atom hook = s.get(quickClass(s), f::onPluginEvent);
    if (!s.isFunction(hook))
        return vm::kFalseAtom;
    return s.callFunction(hook, {s.strAtom(name), tween->toAtom()});
}

} // namespace

vm::Atom Bodies::QuickTween_construct(vm::VMObject* self, vm::Atom target, double duration, vm::Atom vars, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    TweenScript s(env);
    runBaseConstructor(env, self, {s.num(duration), vars});
    vars = s.get(self, f::vars);
    s.set(self, f::target, target);
    if (s.instanceOf(target, s.gameClass(GameBlock::ClassName::TweenCore)) && s.has(vars, "timeScale"))
        s.setNumber(self, f::timeScale, 1);
    s.setObject(self, f::propTweenLookup, s.newObject());
    vm::VMObject* quick = quickClass(s);
    s.set(self, f::ease, s.get(quick, f::defaultEase));

    const vm::Atom manager = s.get(quick, f::overwriteManager);
    const vm::Atom requested = s.prop(vars, "overwrite");
    const bool useDefault = !s.has(vars, "overwrite") || (!s.truthy(s.prop(manager, "enabled")) && s.toNumber(requested) > 1);
    const int32_t mode = useDefault ? s.toInt(s.prop(manager, "mode")) : s.toInt(requested);
    s.set(self, f::overwrite, s.core->uintToAtom(uint32_t(mode)));

    vm::VMObject* registry = s.object(quick, f::masterList);
    vm::VMObject* tweens = TweenScript::asArray(registry->getAtomProperty(target));
    if (!tweens) {
        registry->setAtomProperty(target, s.newArray({self->toAtom()})->toAtom());
    } else if (mode == 1) {
        for (uint32_t i = 0, n = s.length(tweens); i < n; ++i) {
            vm::VMObject* other = asObject(s.at(tweens, i));
            if (other && !s.flag(other, f::gc))
                s.call(other, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
        }
        registry->setAtomProperty(target, s.newArray({self->toAtom()})->toAtom());
    } else {
        s.push(tweens, self->toAtom());
    }
    if (s.flag(self, f::active) || s.truthy(s.prop(vars, "immediateRender")))
        s.call(self, f::renderTime, {s.num(0), vm::kFalseAtom, vm::kTrueAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QuickTween_init(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* quick = quickClass(s);
    const vm::Atom vars = s.get(self, f::vars);
    const vm::Atom ease = s.prop(vars, "ease");
    if (s.isFunction(ease))
        s.set(self, f::ease, ease);
    if (s.truthy(s.prop(vars, "easeParams"))) {
        s.setProp(vars, "proxiedEase", s.get(self, f::ease));
        s.set(self, f::ease, ScriptCalls::boundMethod(env, self, "easeProxy"));
    }
    s.setObject(self, f::firstPropTween, nullptr);
    vm::VMObject* lookup = s.newObject();
    s.setObject(self, f::propTweenLookup, lookup);
    bool prioritize = false;

    const vm::Atom target = s.get(self, f::target);
    const vm::Atom reserved = s.get(quick, f::reservedProps);
    const vm::Atom plugins = s.get(quick, f::plugins);
    const vm::Atom propTweenClass = s.gameClass(GameBlock::ClassName::PropTween);
    const bool targetIsCore = s.instanceOf(target, s.gameClass(GameBlock::ClassName::TweenCore));
    const vm::Atom timeScaleKey = s.strAtom("timeScale");
    const vm::Atom multiple = s.strAtom("_MULTIPLE_");
    s.forEachKey(vars, [&](vm::Atom key) {
        vm::String* name = s.core->internAtom(key);
        const vm::Atom nameAtom = name->toAtom();
        if (s.hasKey(reserved, nameAtom) && !(nameAtom == timeScaleKey && targetIsCore))
            return;
        const vm::Atom value = s.prop(vars, name);
        // Read when linking: a plugin's set-up may drop records of the list.
        auto next = [&]() {
            vm::VMObject* first = s.object(self, f::firstPropTween);
            return first ? first->toAtom() : vm::kNullObjectAtom;
        };
        if (s.hasKey(plugins, nameAtom)) {
            vm::VMObject* plugin = asObject(s.construct(s.prop(plugins, name), {}));
            if (s.truthy(s.call(plugin, f::plOnInitTween, {target, value, self->toAtom()}))) {
                vm::VMObject* names = s.object(plugin, f::plOverwriteProps);
                const uint32_t count = names ? s.length(names) : 0;
                const vm::Atom node = count == 1 ? s.core->internAtom(s.at(names, 0))->toAtom() : multiple;
                vm::VMObject* pt = asObject(s.construct(propTweenClass, {plugin->toAtom(), s.strAtom("changeFactor"), s.num(0),
                                                                         s.num(1), node, vm::kTrueAtom, next(), s.core->intToAtom(0)}));
                s.setObject(self, f::firstPropTween, pt);
                if (node == multiple) {
                    for (uint32_t i = count; i-- > 0;)
                        s.setProp(lookup->toAtom(), s.core->internAtom(s.at(names, i)), pt->toAtom());
                } else {
                    s.setProp(lookup->toAtom(), s.core->internAtom(node), pt->toAtom());
                }
                const int32_t priority = s.integer(plugin, f::plPriority);
                if (priority != 0) {
                    s.set(pt, f::ptPriority, s.core->intToAtom(priority));
                    prioritize = true;
                }
                if (s.truthy(s.prop(plugin->toAtom(), "onDisable")) || s.truthy(s.prop(plugin->toAtom(), "onEnable")))
                    s.setFlag(self, f::notifyPluginsOfEnabled, true);
                s.setFlag(self, f::hasPlugins, true);
                return;
            }
        }
        const double start = s.toNumber(s.prop(target, name));
        const double change = s.isNumber(value) ? s.toNumber(value) - start : s.toNumber(value);
        vm::VMObject* pt = asObject(
            s.construct(propTweenClass, {target, nameAtom, s.num(start), s.num(change), nameAtom, vm::kFalseAtom, next(), s.core->intToAtom(0)}));
        s.setObject(self, f::firstPropTween, pt);
        s.setProp(lookup->toAtom(), name, pt->toAtom());
    });
    if (prioritize)
        pluginEvent(s, "onInit", self);
    if (s.truthy(s.prop(vars, "runBackwards"))) {
        for (vm::VMObject* pt = s.object(self, f::firstPropTween); pt; pt = s.object(pt, f::ptNext)) {
            const double change = s.number(pt, f::ptChange);
            s.setNumber(pt, f::ptStart, s.number(pt, f::ptStart) + change);
            s.setNumber(pt, f::ptChange, -change);
        }
    }
    s.setFlag(self, f::hasUpdate, !vm::atomIsNullOrUndefined(s.prop(vars, "onUpdate")));
    const vm::Atom overwritten = s.get(self, f::overwrittenProps);
    if (!vm::atomIsNullOrUndefined(overwritten)) {
        s.call(self, f::killVars, {overwritten, vm::kTrueAtom});
        if (!s.object(self, f::firstPropTween))
            s.call(self, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
    }
    const uint32_t mode = uint32_t(s.integer(self, f::overwrite));
    if (mode > 1 && s.object(self, f::firstPropTween)) {
        vm::VMObject* tweens = TweenScript::asArray(s.object(quick, f::masterList)->getAtomProperty(target));
        if (tweens && s.length(tweens) > 1) {
            const vm::Atom manager = s.get(quick, f::overwriteManager);
            const vm::Atom changed = s.callMethod(manager, "manageOverwrites",
                                                  {self->toAtom(), s.get(self, f::propTweenLookup), tweens->toAtom(), s.core->uintToAtom(mode)});
            if (s.truthy(changed))
                return QuickTween_init(self, env);
        }
    }
    s.setFlag(self, f::initted, true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QuickTween_renderTime(vm::VMObject* self, double time, int32_t suppressEvents, int32_t force, vm::MethodEnv* env)
{
    TweenScript s(env);
    const double previous = s.number(self, f::time);
    s.setFlag(self, f::active, true);
    bool finished = false;
    const double duration = s.number(self, f::duration);
    double ratio;
    if (time >= duration) {
        s.setNumber(self, f::totalTime, duration);
        s.setNumber(self, f::time, duration);
        ratio = 1;
        finished = true;
        if (duration == 0) {
            const double rawPrevious = s.number(self, f::rawPrevTime);
            if ((time == 0 || rawPrevious < 0) && rawPrevious != time)
                force = 1;
            s.setNumber(self, f::rawPrevTime, time);
        }
    } else if (time <= 0) {
        ratio = 0;
        s.setNumber(self, f::totalTime, 0);
        s.setNumber(self, f::time, 0);
        if (time < 0) {
            s.setFlag(self, f::active, false);
            if (duration == 0) {
                if (s.number(self, f::rawPrevTime) > 0) {
                    force = 1;
                    finished = true;
                }
                s.setNumber(self, f::rawPrevTime, time);
            }
        }
        if (s.flag(self, f::reversed) && previous != 0)
            finished = true;
    } else {
        s.setNumber(self, f::totalTime, time);
        s.setNumber(self, f::time, time);
        ratio = f::easeAt(s, self, time, duration);
    }
    s.setNumber(self, f::ratio, ratio);
    const double now = s.number(self, f::time);
    if (now == previous && !force)
        return vm::kUndefinedAtom;
    const vm::Atom vars = s.get(self, f::vars);
    if (!s.flag(self, f::initted)) {
        s.call(self, f::init, {});
        if (!finished && now != 0) {
            ratio = f::easeAt(s, self, now, duration);
            s.setNumber(self, f::ratio, ratio);
        }
    }
    if (previous == 0 && now != 0 && !suppressEvents) {
        const vm::Atom onStart = s.prop(vars, "onStart");
        if (s.truthy(onStart))
            s.apply(onStart, s.prop(vars, "onStartParams"));
    }
    f::writeProperties(s, self, ratio);
    if (s.flag(self, f::hasUpdate) && !suppressEvents)
        s.apply(s.prop(vars, "onUpdate"), s.prop(vars, "onUpdateParams"));
    if (finished) {
        if (s.flag(self, f::hasPlugins) && s.object(self, f::firstPropTween))
            pluginEvent(s, "onComplete", self);
        s.call(self, f::complete, {vm::kTrueAtom, s.boolean(suppressEvents)});
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QuickTween_invalidate(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (s.flag(self, f::notifyPluginsOfEnabled) && s.object(self, f::firstPropTween))
        pluginEvent(s, "onDisable", self);
    s.setObject(self, f::firstPropTween, nullptr);
    s.set(self, f::overwrittenProps, vm::kNullObjectAtom);
    for (TweenMember* field : {&f::notifyPluginsOfEnabled, &f::active, &f::initted, &f::hasUpdate})
        s.setFlag(self, *field, false);
    s.setObject(self, f::propTweenLookup, s.newObject());
    return vm::kUndefinedAtom;
}

int32_t Bodies::QuickTween_killVars(vm::VMObject* self, vm::Atom vars, int32_t permanent, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (vm::atomIsNullOrUndefined(s.get(self, f::overwrittenProps)))
        s.setObject(self, f::overwrittenProps, s.newObject());
    const vm::Atom overwritten = s.get(self, f::overwrittenProps);
    const vm::Atom lookup = s.get(self, f::propTweenLookup);
    const vm::Atom multiple = s.strAtom("_MULTIPLE_");
    bool changed = false;
    std::vector<vm::Atom> keys;
    s.forEachKey(vars, [&](vm::Atom key) { keys.push_back(s.core->internAtom(key)->toAtom()); });
    for (const vm::Atom key : keys) {
        if (s.hasKey(lookup, key)) {
            vm::VMObject* pt = asObject(s.prop(lookup, s.core->internAtom(key)));
            if (pt) {
                const bool isPlugin = s.flag(pt, f::ptIsPlugin);
                vm::VMObject* plugin = isPlugin ? asObject(s.get(pt, f::ptTarget)) : nullptr;
                if (plugin && s.get(pt, f::ptName) == multiple) {
                    s.call(plugin, f::plKillProps, {vars});
                    vm::VMObject* names = s.object(plugin, f::plOverwriteProps);
                    if (!names || s.length(names) == 0)
                        s.set(pt, f::ptName, s.strAtom(""));
                }
                if (s.get(pt, f::ptName) != multiple) {
                    vm::VMObject* next = s.object(pt, f::ptNext);
                    vm::VMObject* prev = s.object(pt, f::ptPrev);
                    if (next)
                        s.setObject(next, f::ptPrev, prev);
                    if (prev)
                        s.setObject(prev, f::ptNext, next);
                    else if (s.object(self, f::firstPropTween) == pt)
                        s.setObject(self, f::firstPropTween, next);
                    if (plugin) {
                        const vm::Atom onDisable = s.prop(plugin->toAtom(), "onDisable");
                        if (s.truthy(onDisable)) {
                            s.callFunction(onDisable, {});
                            if (s.flag(plugin, f::plActiveDisable))
                                changed = true;
                        }
                    }
                    s.remove(lookup, key);
                }
            }
        }
        if (permanent)
            s.setProp(overwritten, s.core->internAtom(key), s.core->intToAtom(1));
    }
    return changed;
}

int32_t Bodies::QuickTween_setEnabled(vm::VMObject* self, int32_t enabled, int32_t ignoreTimeline, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (bool(enabled) != s.flag(self, f::gc))
        return 0;
    if (enabled)
        appendToRegistry(s, self);
    CoreBodies::TweenCore_setEnabled(self, enabled, ignoreTimeline, env);
    if (s.flag(self, f::notifyPluginsOfEnabled) && s.object(self, f::firstPropTween))
        return s.truthy(pluginEvent(s, enabled ? "onEnable" : "onDisable", self));
    return 0;
}

double Bodies::QuickTween_easeProxy(vm::VMObject* self, double t, double b, double c, double d, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom vars = s.get(self, f::vars);
    vm::HeldAtoms argv(s.core->collector(), {vm::kNullObjectAtom, s.num(t), s.num(b), s.num(c), s.num(d)});
    if (vm::VMObject* extra = TweenScript::asArray(s.prop(vars, "easeParams")))
        for (uint32_t i = 0, n = s.length(extra); i < n; ++i)
            argv.push_back(s.at(extra, i));
    return s.toNumber(s.toplevel->callValue(s.prop(vars, "proxiedEase"), int32_t(argv.size() - 1), argv.data()));
}

vm::Atom Bodies::QuickTween_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    QuickTween_storeConstants(self, env);
    TweenScript s(env);
    s.setObject(self, f::plugins, s.newObject());
    const vm::Atom dictionary = s.definition("skellan.utils.Dictionary");
    s.set(self, f::fastEaseLookup, s.construct(dictionary, {vm::kFalseAtom}));
    s.set(self, f::onPluginEvent, vm::kNullObjectAtom);
    s.set(self, f::killDelayedCallsTo, ScriptCalls::boundMethod(env, self, "killTweensOf"));
    s.set(self, f::defaultEase, ScriptCalls::boundMethod(env, self, "easeOut"));
    s.set(self, f::overwriteManager, vm::kNullObjectAtom);
    s.setNumber(self, f::rootFrame, NAN);
    s.set(self, f::shape, s.construct(ScriptCalls::playerClass(env, api::PlayerApiFixtureBlock::ClassId::Shape), {}));
    s.set(self, f::masterList, s.construct(dictionary, {vm::kFalseAtom}));
    vm::VMObject* reserved = s.newObject();
    for (const char* key : kReservedKeys)
        s.setProp(reserved->toAtom(), key, s.core->intToAtom(1));
    s.setObject(self, f::reservedProps, reserved);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QuickTween_static_initClass(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setNumber(self, f::rootFrame, 0);
    const vm::Atom timelineClass = s.gameClass(GameBlock::ClassName::SimpleTimeline);
    vm::VMObject* seconds = asObject(s.construct(timelineClass, {vm::kNullObjectAtom}));
    s.setObject(self, f::rootTimeline, seconds);
    vm::VMObject* frames = asObject(s.construct(timelineClass, {vm::kNullObjectAtom}));
    s.setObject(self, f::rootFramesTimeline, frames);
    s.setNumber(seconds, f::startTime, api::SkellanUtilScript::getTimer(self) * 0.001);
    s.setNumber(frames, f::startTime, 0);
    s.setFlag(seconds, f::autoRemoveChildren, true);
    s.setFlag(frames, f::autoRemoveChildren, true);
    // Held strongly: nothing else keeps the bound handler, and a collected handler would stop every
    // tween for good.
    s.callMethod(s.get(self, f::shape), "addEventListener",
                 {s.strAtom("enterFrame"), ScriptCalls::boundMethod(env, self, "updateAll"), vm::kFalseAtom, s.core->intToAtom(0), vm::kFalseAtom});
    if (vm::atomIsNullOrUndefined(s.get(self, f::overwriteManager))) {
        vm::VMObject* settings = s.newObject();
        s.setProp(settings->toAtom(), "mode", s.core->intToAtom(1));
        s.setProp(settings->toAtom(), "enabled", vm::kFalseAtom);
        s.setObject(self, f::overwriteManager, settings);
    }
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::QuickTween_static_to(vm::VMObject* self, vm::Atom target, double duration, vm::Atom vars, vm::MethodEnv* env)
{
    TweenScript s(env);
    return asObject(s.construct(self->toAtom(), {target, s.num(duration), vars}));
}

vm::VMObject* Bodies::QuickTween_static_from(vm::VMObject* self, vm::Atom target, double duration, vm::Atom vars, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(vars, "runBackwards", vm::kTrueAtom);
    if (!s.has(vars, "immediateRender"))
        s.setProp(vars, "immediateRender", vm::kTrueAtom);
    return asObject(s.construct(self->toAtom(), {target, s.num(duration), vars}));
}

// A call made later: a zero-length tween of the function itself, never overwriting.
vm::VMObject* Bodies::QuickTween_static_delayedCall(vm::VMObject* self, double delay, vm::VMObject* onComplete,
                                                     vm::VMObject* onCompleteParams, int32_t useFrames, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom function = onComplete ? onComplete->toAtom() : vm::kNullObjectAtom;
    vm::VMObject* vars = s.newObject();
    const vm::Atom v = vars->toAtom();
    s.setProp(v, "delay", s.num(delay));
    s.setProp(v, "onComplete", function);
    s.setProp(v, "onCompleteParams", onCompleteParams ? onCompleteParams->toAtom() : vm::kNullObjectAtom);
    s.setProp(v, "immediateRender", vm::kFalseAtom);
    s.setProp(v, "useFrames", s.boolean(useFrames));
    s.setProp(v, "overwrite", s.core->intToAtom(0));
    return asObject(s.construct(self->toAtom(), {function, s.num(0), v}));
}

vm::Atom Bodies::QuickTween_static_updateAll(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* seconds = s.object(self, f::rootTimeline);
    const double now = api::SkellanUtilScript::getTimer(self) * 0.001;
    s.render(seconds, f::renderTime, (now - s.number(seconds, f::startTime)) * s.number(seconds, f::timeScale), false, false);
    const double frame = s.number(self, f::rootFrame) + 1;
    s.setNumber(self, f::rootFrame, frame);
    vm::VMObject* frames = s.object(self, f::rootFramesTimeline);
    s.render(frames, f::renderTime, (frame - s.number(frames, f::startTime)) * s.number(frames, f::timeScale), false, false);
    if (std::fmod(frame, kSweepFrames) != 0)
        return vm::kUndefinedAtom;
    // The sweep: finished and killed tweens leave the registry.
    vm::VMObject* registry = s.object(self, f::masterList);
    std::vector<vm::Atom> targets;
    s.forEachKey(registry->toAtom(), [&](vm::Atom key) { targets.push_back(key); });
    for (const vm::Atom target : targets) {
        vm::VMObject* tweens = TweenScript::asArray(registry->getAtomProperty(target));
        if (!tweens)
            continue;
        for (uint32_t i = s.length(tweens); i-- > 0;) {
            vm::VMObject* tween = asObject(s.at(tweens, i));
            if (tween && s.flag(tween, f::gc))
                s.removeAt(tweens, i);
        }
        if (s.length(tweens) == 0)
            registry->deleteAtomProperty(target);
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QuickTween_static_killTweensOf(vm::VMObject* self, vm::Atom target, int32_t complete, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* registry = s.object(self, f::masterList);
    if (!registry->hasAtomProperty(target))
        return vm::kUndefinedAtom;
    if (vm::VMObject* tweens = TweenScript::asArray(registry->getAtomProperty(target))) {
        for (uint32_t i = s.length(tweens); i-- > 0;) {
            vm::VMObject* tween = asObject(s.at(tweens, i));
            if (!tween || s.flag(tween, f::gc))
                continue;
            if (complete)
                s.call(tween, f::complete, {vm::kFalseAtom, vm::kFalseAtom});
            else
                s.call(tween, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
        }
    }
    registry->deleteAtomProperty(target);
    return vm::kUndefinedAtom;
}

double Bodies::QuickTween_static_easeOut(vm::VMObject*, double t, double, double, double d, vm::MethodEnv*)
{
    const double rest = 1 - t / d;
    return 1 - rest * rest;
}

// --- Overwrite manager ---

namespace {

bool globallyPaused(TweenScript& s, vm::VMObject* tween)
{
    for (vm::VMObject* at = tween; at; at = s.object(at, f::timeline))
        if (s.flag(at, f::paused))
            return true;
    return false;
}

double startOf(TweenScript& s, vm::VMObject* tween)
{
    return s.toNumber(s.prop(tween->toAtom(), "startTime"));
}

// The start of a tween on the root's time line: its start scaled through every timeline above it.
void combinedStart(TweenScript& s, vm::VMObject* tween, double& scale, double& start)
{
    scale = s.number(tween, f::timeScale);
    start = startOf(s, tween);
    for (vm::VMObject* at = s.object(tween, f::timeline); at; at = s.object(at, f::timeline)) {
        scale *= s.number(at, f::timeScale);
        start += startOf(s, at);
    }
}

} // namespace

vm::Atom Bodies::OverwriteManager_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(env, self, {});
    return vm::kUndefinedAtom;
}

int32_t Bodies::OverwriteManager_static_init(vm::VMObject* self, int32_t defaultMode, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.set(quickClass(s), f::overwriteManager, self->toAtom());
    s.setProp(self->toAtom(), "mode", s.core->intToAtom(defaultMode));
    s.setProp(self->toAtom(), "enabled", vm::kTrueAtom);
    return defaultMode;
}

int32_t Bodies::OverwriteManager_static_manageOverwrites(vm::VMObject*, vm::VMObject* tween, vm::Atom props, vm::VMObject* targetTweens,
                                                         uint32_t mode, vm::MethodEnv* env)
{
    TweenScript s(env);
    const uint32_t count = s.length(targetTweens);
    bool changed = false;
    if (mode != 2 && mode != 3) {
        for (uint32_t i = 0; i < count; ++i) {
            vm::VMObject* other = asObject(s.at(targetTweens, i));
            if (other == tween) {
                if (mode == 5)
                    break;
                continue;
            }
            if (other && s.truthy(s.call(other, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom})))
                changed = true;
        }
        return changed;
    }
    const double start = startOf(s, tween);
    vm::VMObject* timeline = s.object(tween, f::timeline);
    std::vector<vm::VMObject*> overlapping;
    std::vector<vm::VMObject*> cousins;
    for (uint32_t i = count; i-- > 0;) {
        vm::VMObject* other = asObject(s.at(targetTweens, i));
        if (!other || other == tween || s.flag(other, f::gc))
            continue;
        if (s.object(other, f::timeline) != timeline) {
            if (!globallyPaused(s, other))
                cousins.push_back(other);
            continue;
        }
        const double otherStart = startOf(s, other);
        if (otherStart <= start && otherStart + s.toNumber(s.prop(other->toAtom(), "totalDuration")) > start && !globallyPaused(s, other))
            overlapping.push_back(other);
    }
    if (!cousins.empty()) {
        double scale, combined;
        combinedStart(s, tween, scale, combined);
        const double global = scale * combined;
        for (vm::VMObject* cousin : cousins) {
            double cousinScale, cousinStart;
            combinedStart(s, cousin, cousinScale, cousinStart);
            const double cousinGlobal = cousinScale * cousinStart;
            const double length = s.toNumber(s.prop(cousin->toAtom(), "totalDuration"));
            if (cousinGlobal <= global && (cousinGlobal + length * cousinScale > global || s.number(cousin, f::duration) == 0))
                overlapping.push_back(cousin);
        }
    }
    for (auto it = overlapping.rbegin(); it != overlapping.rend(); ++it) {
        vm::VMObject* other = *it;
        if (mode == 2) {
            if (s.truthy(s.call(other, f::killVars, {props, vm::kTrueAtom})))
                changed = true;
            if (!s.object(other, f::firstPropTween) && s.flag(other, f::initted))
                s.call(other, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
        } else if (s.truthy(s.call(other, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom}))) {
            changed = true;
        }
    }
    return changed;
}

int32_t Bodies::OverwriteManager_static_getGlobalPaused(vm::VMObject*, vm::VMObject* tween, vm::MethodEnv* env)
{
    TweenScript s(env);
    return globallyPaused(s, tween);
}

} // namespace game::gameQuickTween
