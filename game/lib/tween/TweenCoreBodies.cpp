// The time base: everything that runs in time, and the timelines that hold it, newest child first.
#include "GameBlock.h"
#include "GameTweenCoreBodies.h"

#include "game/lib/tween/TweenFields.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <vector>

namespace game::tween {

bool endRun(TweenScript& s, vm::VMObject* self, bool skipRender, bool suppressEvents)
{
    if (!skipRender) {
        s.call(self, renderTime, {s.get(self, totalDuration), s.boolean(suppressEvents), vm::kFalseAtom});
        return false;
    }
    vm::VMObject* parent = s.object(self, timeline);
    if (parent && s.flag(parent, autoRemoveChildren))
        s.call(self, setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
    else
        s.setFlag(self, active, false);
    return !suppressEvents;
}

} // namespace game::tween

namespace game::gameTweenCore {

namespace f = tween;

namespace {

void runBaseConstructor(vm::MethodEnv* env, vm::VMObject* self, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {self->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    env->vtable()->base()->init()->invoke(int32_t(arguments.size()), argv.data());
}

// The length a reversed object counts back from.
double reverseLength(TweenScript& s, vm::VMObject* self)
{
    return s.flag(self, f::cacheIsDirty) ? s.toNumber(s.prop(self->toAtom(), "totalDuration")) : s.number(self, f::totalDuration);
}

void updateActive(TweenScript& s, vm::VMObject* self)
{
    const double total = s.number(self, f::totalTime);
    s.setFlag(self, f::active, !s.flag(self, f::paused) && total > 0 && total < s.number(self, f::totalDuration));
}

} // namespace

vm::Atom Bodies::TweenCore_construct(vm::VMObject* self, double duration, vm::Atom vars, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    runBaseConstructor(env, self, {});
    s.setNumber(self, f::pauseTime, NAN);
    if (vm::atomIsNullOrUndefined(vars))
        vars = s.newObject()->toAtom();
    s.set(self, f::vars, vars);
    if (std::isnan(duration))
        duration = 0;
    s.setNumber(self, f::duration, duration);
    s.setNumber(self, f::totalDuration, duration);
    double delay = s.toNumber(s.prop(vars, "delay"));
    if (std::isnan(delay))
        delay = 0;
    s.setNumber(self, f::delay, delay);
    double scale = s.toNumber(s.prop(vars, "timeScale"));
    if (std::isnan(scale) || scale == 0)
        scale = 1;
    s.setNumber(self, f::timeScale, scale);
    s.setFlag(self, f::active, duration == 0 && delay == 0 && !s.looseEquals(s.prop(vars, "immediateRender"), vm::kFalseAtom));
    s.setNumber(self, f::time, 0);
    s.setNumber(self, f::totalTime, 0);
    s.set(self, f::data, s.prop(vars, "data"));

    const vm::Atom coreClass = s.gameClass(GameBlock::ClassName::TweenCore);
    vm::VMObject* coreType = asObject(coreClass);
    if (!s.flag(coreType, f::classInitted)) {
        const vm::Atom quick = s.gameClass(GameBlock::ClassName::QuickTween);
        // A root timeline made by the engine's start-up has no parent.
        if (!std::isnan(s.number(asObject(quick), f::rootFrame)))
            return vm::kUndefinedAtom;
        s.callMethod(quick, "initClass", {});
        s.setFlag(coreType, f::classInitted, true);
    }
    vm::VMObject* quickType = asObject(s.gameClass(GameBlock::ClassName::QuickTween));
    vm::Atom parent = s.prop(vars, "timeline");
    if (!s.instanceOf(parent, s.gameClass(GameBlock::ClassName::SimpleTimeline)))
        parent = s.get(quickType, s.truthy(s.prop(vars, "useFrames")) ? f::rootFramesTimeline : f::rootTimeline);
    vm::VMObject* timeline = asObject(parent);
    s.setNumber(self, f::startTime, s.number(timeline, f::totalTime) + delay);
    s.call(timeline, f::addChild, {self->toAtom()});
    if (s.truthy(s.prop(vars, "reversed")))
        s.setFlag(self, f::reversed, true);
    if (s.truthy(s.prop(vars, "paused")))
        s.setProp(self->toAtom(), "paused", vm::kTrueAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_play(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(self->toAtom(), "reversed", vm::kFalseAtom);
    s.setProp(self->toAtom(), "paused", vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_pause(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(self->toAtom(), "paused", vm::kTrueAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_resume(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(self->toAtom(), "paused", vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_restart(vm::VMObject* self, int32_t includeDelay, int32_t suppressEvents, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(self->toAtom(), "reversed", vm::kFalseAtom);
    s.setProp(self->toAtom(), "paused", vm::kFalseAtom);
    const double time = includeDelay ? -s.number(self, f::delay) : 0;
    s.call(self, f::setTotalTime, {s.num(time), s.boolean(suppressEvents)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_reverse(vm::VMObject* self, int32_t forceResume, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(self->toAtom(), "reversed", vm::kTrueAtom);
    if (forceResume)
        s.setProp(self->toAtom(), "paused", vm::kFalseAtom);
    else if (s.flag(self, f::gc))
        s.call(self, f::setEnabled, {vm::kTrueAtom, vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_renderTime(vm::VMObject*, double, int32_t, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_complete(vm::VMObject* self, int32_t skipRender, int32_t suppressEvents, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!f::endRun(s, self, skipRender, suppressEvents))
        return vm::kUndefinedAtom;
    const vm::Atom vars = s.get(self, f::vars);
    const bool reversed = s.flag(self, f::reversed);
    const vm::Atom onComplete = s.prop(vars, "onComplete");
    if (s.truthy(onComplete) && s.number(self, f::time) == s.number(self, f::duration) && !reversed) {
        s.apply(onComplete, s.prop(vars, "onCompleteParams"));
    } else if (reversed && s.number(self, f::totalTime) == 0) {
        const vm::Atom onReverseComplete = s.prop(vars, "onReverseComplete");
        if (s.truthy(onReverseComplete))
            s.apply(onReverseComplete, s.prop(vars, "onReverseCompleteParams"));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_invalidate(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::TweenCore_setEnabled(vm::VMObject* self, int32_t enabled, int32_t ignoreTimeline, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (bool(enabled) != s.flag(self, f::gc))
        return 0;
    vm::VMObject* timeline = s.object(self, f::timeline);
    if (enabled) {
        updateActive(s, self);
        if (!ignoreTimeline && timeline)
            s.call(timeline, f::addChild, {self->toAtom()});
    } else {
        s.setFlag(self, f::active, false);
        if (!ignoreTimeline && timeline)
            s.call(timeline, f::removeChild, {self->toAtom(), vm::kTrueAtom});
    }
    s.setFlag(self, f::gc, !enabled);
    return 0;
}

vm::Atom Bodies::TweenCore_kill(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::setEnabled, {vm::kFalseAtom, vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_setDirtyCache(vm::VMObject* self, int32_t includeSelf, vm::MethodEnv* env)
{
    TweenScript s(env);
    for (vm::VMObject* at = includeSelf ? self : s.object(self, f::timeline); at; at = s.object(at, f::timeline))
        s.setFlag(at, f::cacheIsDirty, true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TweenCore_setTotalTime(vm::VMObject* self, double time, int32_t suppressEvents, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* timeline = s.object(self, f::timeline);
    if (!timeline)
        return vm::kUndefinedAtom;
    const double pauseTime = s.number(self, f::pauseTime);
    const double reference = std::isnan(pauseTime) ? s.number(timeline, f::totalTime) : pauseTime;
    const double scale = s.number(self, f::timeScale);
    if (s.flag(self, f::reversed))
        s.setNumber(self, f::startTime, reference - (reverseLength(s, self) - time) / scale);
    else
        s.setNumber(self, f::startTime, reference - time / scale);
    if (!s.flag(timeline, f::cacheIsDirty))
        s.call(self, f::setDirtyCache, {vm::kFalseAtom});
    if (s.number(self, f::totalTime) != time)
        s.call(self, f::renderTime, {s.num(time), s.boolean(suppressEvents), vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

double Bodies::TweenCore_get_delay(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::delay);
}

vm::Atom Bodies::TweenCore_set_delay(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const double start = s.toNumber(s.prop(self->toAtom(), "startTime"));
    s.setProp(self->toAtom(), "startTime", s.num(start + (n - s.number(self, f::delay))));
    s.setNumber(self, f::delay, n);
    return vm::kUndefinedAtom;
}

double Bodies::TweenCore_get_duration(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::duration);
}

vm::Atom Bodies::TweenCore_set_duration(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setNumber(self, f::duration, n);
    s.setNumber(self, f::totalDuration, n);
    s.call(self, f::setDirtyCache, {vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

double Bodies::TweenCore_get_totalDuration(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::totalDuration);
}

vm::Atom Bodies::TweenCore_set_totalDuration(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(self->toAtom(), "duration", s.num(n));
    return vm::kUndefinedAtom;
}

double Bodies::TweenCore_get_currentTime(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::time);
}

vm::Atom Bodies::TweenCore_set_currentTime(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::setTotalTime, {s.num(n), vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

double Bodies::TweenCore_get_totalTime(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::totalTime);
}

vm::Atom Bodies::TweenCore_set_totalTime(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::setTotalTime, {s.num(n), vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

double Bodies::TweenCore_get_startTime(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::startTime);
}

vm::Atom Bodies::TweenCore_set_startTime(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* timeline = s.object(self, f::timeline);
    const bool moved = timeline && (n != s.number(self, f::startTime) || s.flag(self, f::gc));
    s.setNumber(self, f::startTime, n);
    if (moved)
        s.call(timeline, f::addChild, {self->toAtom()});
    return vm::kUndefinedAtom;
}

int32_t Bodies::TweenCore_get_reversed(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.flag(self, f::reversed);
}

vm::Atom Bodies::TweenCore_set_reversed(vm::VMObject* self, int32_t b, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (bool(b) == s.flag(self, f::reversed))
        return vm::kUndefinedAtom;
    s.setFlag(self, f::reversed, b);
    s.call(self, f::setTotalTime, {s.get(self, f::totalTime), vm::kTrueAtom});
    return vm::kUndefinedAtom;
}

int32_t Bodies::TweenCore_get_paused(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.flag(self, f::paused);
}

vm::Atom Bodies::TweenCore_set_paused(vm::VMObject* self, int32_t b, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* timeline = s.object(self, f::timeline);
    if (bool(b) != s.flag(self, f::paused) && timeline) {
        const double raw = s.number(timeline, f::totalTime);
        if (b) {
            s.setNumber(self, f::pauseTime, raw);
        } else {
            s.setNumber(self, f::startTime, s.number(self, f::startTime) + raw - s.number(self, f::pauseTime));
            s.setNumber(self, f::pauseTime, NAN);
            s.call(self, f::setDirtyCache, {vm::kFalseAtom});
        }
        s.setFlag(self, f::paused, b);
        updateActive(s, self);
    }
    if (!b && s.flag(self, f::gc)) {
        s.call(self, f::setTotalTime, {s.get(self, f::totalTime), vm::kFalseAtom});
        s.call(self, f::setEnabled, {vm::kTrueAtom, vm::kFalseAtom});
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SimpleTimeline_construct(vm::VMObject* self, vm::Atom vars, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    TweenScript s(env);
    runBaseConstructor(env, self, {s.num(0), vars});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SimpleTimeline_renderTime(vm::VMObject* self, double time, int32_t suppressEvents, int32_t, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setNumber(self, f::totalTime, time);
    s.setNumber(self, f::time, time);
    vm::VMObject* child = s.object(self, f::firstChild);
    while (child) {
        // Read first: rendering may unlink the child, which keeps its own links.
        vm::VMObject* next = s.object(child, f::nextNode);
        const double start = s.number(child, f::startTime);
        if (s.flag(child, f::active) || (time >= start && !s.flag(child, f::paused))) {
            double local = (time - start) * s.number(child, f::timeScale);
            if (s.flag(child, f::reversed))
                local = reverseLength(s, child) - local;
            s.render(child, f::renderTime, local, suppressEvents, false);
        }
        child = next;
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SimpleTimeline_addChild(vm::VMObject* self, vm::VMObject* tween, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* old = s.object(tween, f::timeline);
    if (!s.flag(tween, f::gc) && old)
        s.call(old, f::removeChild, {tween->toAtom(), vm::kTrueAtom});
    s.setObject(tween, f::timeline, self);
    if (s.flag(tween, f::gc))
        s.call(tween, f::setEnabled, {vm::kTrueAtom, vm::kTrueAtom});
    vm::VMObject* first = s.object(self, f::firstChild);
    if (first)
        s.setObject(first, f::prevNode, tween);
    s.setObject(tween, f::nextNode, first);
    s.setObject(self, f::firstChild, tween);
    s.setObject(tween, f::prevNode, nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SimpleTimeline_remove(vm::VMObject* self, vm::VMObject* tween, int32_t skipDisable, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!s.flag(tween, f::gc) && !skipDisable)
        s.call(tween, f::setEnabled, {vm::kFalseAtom, vm::kTrueAtom});
    vm::VMObject* next = s.object(tween, f::nextNode);
    vm::VMObject* prev = s.object(tween, f::prevNode);
    if (next)
        s.setObject(next, f::prevNode, prev);
    else if (s.object(self, f::lastChild) == tween)
        s.setObject(self, f::lastChild, prev);
    if (prev)
        s.setObject(prev, f::nextNode, next);
    else if (s.object(self, f::firstChild) == tween)
        s.setObject(self, f::firstChild, next);
    return vm::kUndefinedAtom;
}

double Bodies::SimpleTimeline_get_rawTime(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    return s.number(self, f::totalTime);
}

vm::Atom Bodies::PropTween_construct(vm::VMObject* self, vm::Atom target, vm::String* property, double start, double change,
                                     vm::String* name, int32_t isPlugin, vm::VMObject* nextNode, int32_t priority, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    runBaseConstructor(env, self, {});
    TweenScript s(env);
    s.set(self, f::ptTarget, target);
    s.set(self, f::ptProperty, property ? property->toAtom() : vm::kNullStringAtom);
    s.setNumber(self, f::ptStart, start);
    s.setNumber(self, f::ptChange, change);
    s.set(self, f::ptName, name ? name->toAtom() : vm::kNullStringAtom);
    s.setFlag(self, f::ptIsPlugin, isPlugin);
    if (nextNode) {
        s.setObject(nextNode, f::ptPrev, self);
        s.setObject(self, f::ptNext, nextNode);
    }
    s.set(self, f::ptPriority, s.core->intToAtom(priority));
    return vm::kUndefinedAtom;
}

} // namespace game::gameTweenCore
