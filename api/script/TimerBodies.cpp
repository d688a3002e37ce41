// Timers in script: Timer counts its ticks and completes after its repeat count; setTimeout and
// setInterval run a function through a SetIntervalTimer kept by id until it is cleared or, for a
// one-shot, until it fires. The platform timer underneath is TimerObject's.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTimerBodies.h"


#include "api/natives/events/EventObject.h"
#include "api/natives/system/TimerObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <vector>

namespace api::playerApiFixtureTimer {

using Block = PlayerApiFixtureBlock;

namespace {

constexpr int32_t kTimerDelayOutOfRange = 2066;

TimerObject* timerOf(vm::VMObject* self)
{
    return static_cast<TimerObject*>(self);
}

player::PlayerToplevel* toplevelOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

double delayOf(vm::VMObject* self)
{
    return self->core()->atomToNumber(self->getSlotAtomAt(TimerObject::slotPosition(self, TimerObject::kDelay)));
}

int32_t intSlot(vm::VMObject* self, TimerObject::Slot slot)
{
    return timerOf(self)->intSlot(slot);
}

void setIntSlot(vm::VMObject* self, TimerObject::Slot slot, int32_t value)
{
    timerOf(self)->setIntSlot(slot, value);
}

void checkDelay(double delay, vm::MethodEnv* env)
{
    if (delay < 0 || !std::isfinite(delay))
        env->toplevel()->throwError(vm::kClassRangeError, kTimerDelayOutOfRange);
}

uint32_t bindingId(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internConstantString(name)));
}

// The slots of SetIntervalTimer and its class, looked up once: every script world loads the
// same block. Worker threads ask too, so the lookups happen under the statics' own guards.
enum IntervalSlot { kId, kClosure, kRest, kIntervalSlotCount };

struct IntervalSlots {
    uint32_t ids[kIntervalSlotCount];
    uint32_t positions[kIntervalSlotCount];
};

const IntervalSlots& intervalSlots(vm::VMObject* timer)
{
    static const IntervalSlots slots = [timer] {
        IntervalSlots found {{bindingId(timer, "id"), bindingId(timer, "closure"), bindingId(timer, "rest")}, {}};
        for (int i = 0; i < kIntervalSlotCount; ++i)
            found.positions[i] = timer->traits()->getBindings()->slot(found.ids[i]).position;
        return found;
    }();
    return slots;
}

uint32_t intervalSlot(vm::VMObject* timer, IntervalSlot slot)
{
    return intervalSlots(timer).ids[slot];
}

// Read at every fire: by position, without the bindings; the typed slots (the function, the
// array) straight from the object.
vm::Atom intervalSlotValue(vm::VMObject* timer, const IntervalSlots& slots, IntervalSlot slot)
{
    const vm::TraitsBindings::SlotRecord record {nullptr, slots.positions[slot]};
    if (record.slotKind() != vm::TraitsBindings::kObjectSlot)
        return timer->getSlotAtomAt(record.position);
    return *reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(timer) + record.offset()) | vm::kObjectTag;
}

vm::MethodEnv* methodOf(vm::VMObject* object, const char* name)
{
    return object->vtable()->methodAt(bindingId(object, name));
}

// A method of the object's class bound to it, as reading a method property makes one.
vm::VMObject* boundMethod(vm::VMObject* object, const char* name, vm::MethodEnv* env)
{
    return vm::MethodClosure::create(env->toplevel(), methodOf(object, name), object->toAtom());
}

vm::Atom ownFunctionTick(vm::VMObject* self, vm::MethodEnv* env);

void start(vm::VMObject* self, vm::MethodEnv* env)
{
    TimerObject* timer = timerOf(self);
    if (timer->get_running())
        return;
    // Every fire runs the tick: the timer calls its body directly in the tick method's environment.
    timer->startTicking(delayOf(self), boundMethod(self, "tick", env), timer->callsOwnFunction() ? &ownFunctionTick : &Bodies::Timer_tick,
                        methodOf(self, "tick"));
}

vm::Atom callPublicMethod(vm::MethodEnv* env, vm::Atom receiver, const char* name, int32_t argc, vm::Atom* arguments)
{
    vm::Toplevel* toplevel = env->toplevel();
    const vm::Atom method = toplevel->getPublicProperty(receiver, env->core()->internConstantString(name));
    arguments[0] = receiver;
    return toplevel->callValue(method, argc, arguments);
}

// --- the live setTimeout and setInterval timers of a script world, by id ---

vm::ClassClosure* setIntervalTimerClass(vm::MethodEnv* env)
{
    return toplevelOf(env)->playerClass(Block::ClassId::SetIntervalTimer);
}

vm::VMObject* intervalsOf(vm::ClassClosure* timers)
{
    static const uint32_t intervals = bindingId(timers, "intervals");
    return timers->getSlotObject(intervals);
}

// The timer's function with its extra arguments and a null receiver; a one-shot leaves the
// table of live timers first.
void callIntervalFunction(vm::VMObject* self, int32_t repeatCount, vm::VMCore* core, vm::MethodEnv* env);
void runIntervalFunction(vm::VMObject* self, int32_t iteration, vm::VMCore* core, vm::MethodEnv* env);

uint32_t setIntervalTimer(vm::VMObject* closure, double delay, bool repeats, vm::Atom* rest, int32_t restCount,
                          vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* timers = setIntervalTimerClass(env);
    // No extra arguments, no array: the fire then reads none.
    vm::Atom argv[5] = {timers->toAtom(), closure ? closure->toAtom() : vm::kNullObjectAtom, env->core()->doubleToAtom(delay),
                        repeats ? vm::kTrueAtom : vm::kFalseAtom,
                        restCount > 0 ? vm::aotCreateRestArray(env, rest, restCount)->toAtom() : vm::kNullObjectAtom};
    vm::VMObject* timer = static_cast<vm::VMObject*>(vm::atomPointer(timers->construct(4, argv)));
    return uint32_t(env->core()->atomToNumber(timer->getSlotAtom(intervalSlot(timer, kId))));
}

} // namespace

// --- Timer ---

vm::Atom Bodies::Timer_construct(vm::VMObject* self, double delay, int32_t repeatCount, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    timerOf(self)->initialize(nullptr);
    checkDelay(delay, env);
    self->coerceAndSetSlot(TimerObject::slotId(self, TimerObject::kDelay), env->core()->doubleToAtom(delay));
    setIntSlot(self, TimerObject::kRepeatCount, repeatCount);
    return vm::kUndefinedAtom;
}

double Bodies::Timer_get_delay(vm::VMObject* self, vm::MethodEnv*)
{
    return delayOf(self);
}

vm::Atom Bodies::Timer_set_delay(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkDelay(value, env);
    self->coerceAndSetSlot(TimerObject::slotId(self, TimerObject::kDelay), env->core()->doubleToAtom(value));
    // A running timer starts its period again with the new delay.
    if (timerOf(self)->get_running()) {
        timerOf(self)->stop();
        start(self, env);
    }
    return vm::kUndefinedAtom;
}

int32_t Bodies::Timer_get_repeatCount(vm::VMObject* self, vm::MethodEnv*)
{
    return intSlot(self, TimerObject::kRepeatCount);
}

vm::Atom Bodies::Timer_set_repeatCount(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setIntSlot(self, TimerObject::kRepeatCount, value);
    // Lowered to the count reached: the timer stops without completing.
    if (timerOf(self)->get_running() && value != 0 && intSlot(self, TimerObject::kIteration) >= value)
        timerOf(self)->stop();
    return vm::kUndefinedAtom;
}

int32_t Bodies::Timer_get_currentCount(vm::VMObject* self, vm::MethodEnv*)
{
    return intSlot(self, TimerObject::kIteration);
}

vm::Atom Bodies::Timer_start(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    start(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Timer_reset(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (timerOf(self)->get_running())
        timerOf(self)->stop();
    setIntSlot(self, TimerObject::kIteration, 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Timer_tick(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ++timerOf(self)->intSlotRef(TimerObject::kIteration);
    vm::ClassClosure* eventClass = toplevelOf(env)->playerClass(Block::ClassId::TimerEvent);
    timerOf(self)->dispatchTimerEvent(eventClass);
    // Listeners may have changed both values.
    const int32_t repeatCount = intSlot(self, TimerObject::kRepeatCount);
    if (repeatCount != 0 && intSlot(self, TimerObject::kIteration) >= repeatCount) {
        timerOf(self)->stop();
        vm::Atom argv[4] = {eventClass->toAtom(), env->core()->internConstantString("timerComplete")->toAtom(), vm::kFalseAtom,
                            vm::kFalseAtom};
        vm::Atom arguments[2] = {vm::kUndefinedAtom, eventClass->construct(3, argv)};
        callPublicMethod(env, self->toAtom(), "dispatchEvent", 1, arguments);
    }
    return vm::kUndefinedAtom;
}

// --- SetIntervalTimer ---

vm::Atom Bodies::SetIntervalTimer_construct(vm::VMObject* self, vm::VMObject* closure, double delay, int32_t repeats,
                                            vm::VMObject* rest, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Timer_construct(self, delay, repeats ? 0 : 1, env);
    self->coerceAndSetSlot(intervalSlot(self, kClosure), closure ? closure->toAtom() : vm::kNullObjectAtom);
    self->coerceAndSetSlot(intervalSlot(self, kRest), rest ? rest->toAtom() : vm::kNullObjectAtom);
    vm::VMCore* core = env->core();
    timerOf(self)->addEventListener(core->internConstantString("timer"), boundMethod(self, "onTimer", env), false, 0, false);
    vm::ClassClosure* timers = setIntervalTimerClass(env);
    if (self->vtable() == timers->instanceVTable())
        timerOf(self)->setCallsOwnFunction();
    start(self, env);
    // Ids count up from 1 and are never reused; the table holds only live timers.
    const uint32_t nextIdSlot = bindingId(timers, "nextId");
    const uint32_t id = uint32_t(core->atomToNumber(timers->getSlotAtom(nextIdSlot))) + 1;
    timers->coerceAndSetSlot(nextIdSlot, core->uintToAtom(id));
    self->coerceAndSetSlot(intervalSlot(self, kId), core->uintToAtom(id));
    intervalsOf(timers)->setUintProperty(id, self->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SetIntervalTimer_onTimer(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    callIntervalFunction(self, intSlot(self, TimerObject::kRepeatCount), frame.core, env);
    return vm::kUndefinedAtom;
}

namespace {

void callIntervalFunction(vm::VMObject* self, int32_t repeatCount, vm::VMCore* core, vm::MethodEnv* env)
{
    // A one-shot leaves the table before its function runs, so a function that throws leaves
    // nothing behind.
    const IntervalSlots& slots = intervalSlots(self);
    if (repeatCount == 1) {
        const uint32_t id = uint32_t(core->atomToNumber(intervalSlotValue(self, slots, kId)));
        vm::VMObject* intervals = intervalsOf(setIntervalTimerClass(env));
        if (intervals->getUintProperty(id) == self->toAtom())
            intervals->delUintProperty(id);
    }
    vm::Toplevel* toplevel = env->toplevel();
    const vm::Atom closure = intervalSlotValue(self, slots, kClosure);
    if (vm::atomIsNull(closure))
        toplevel->throwTypeError(1009);
    // As closure.apply(null, rest): the extra arguments in their order, a null receiver. A few
    // arguments stay on the stack; more take memory of their own.
    const vm::Atom rest = intervalSlotValue(self, slots, kRest);
    auto* values = vm::atomIsNull(rest) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(rest));
    const uint32_t count = values ? values->getLengthProperty() : 0;
    constexpr uint32_t kStackArguments = 8;
    vm::Atom onStack[kStackArguments + 1];
    std::vector<vm::Atom> spilled(count > kStackArguments ? count + 1 : 0);
    vm::Atom* arguments = spilled.empty() ? onStack : spilled.data();
    arguments[0] = vm::kNullObjectAtom;
    for (uint32_t i = 0; i < count; ++i)
        arguments[i + 1] = values->getUintProperty(i);
    toplevel->callValue(closure, int32_t(count), arguments);
}

// As the "timer" event's dispatch to the timer's own listener: only while events may be
// dispatched. No script can change the repeat count, so a timer at its last tick stops before
// the call rather than after it; what the function throws is reported as uncaught by the
// timer's own script entry, which also clears the update request then.
void runIntervalFunction(vm::VMObject* self, int32_t iteration, vm::VMCore* core, vm::MethodEnv* env)
{
    const int32_t repeatCount = intSlot(self, TimerObject::kRepeatCount);
    if (repeatCount != 0 && iteration >= repeatCount)
        timerOf(self)->stop();
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core);
    if (EventDispatcherObject::canDispatchEvents(playerCore))
        callIntervalFunction(self, repeatCount, core, env);
    playerCore->player().updateAfterEventRequested = false;
}

} // namespace

namespace {

// The tick method's frame, entered on the core the timer keeps rather than the one its
// environment leads to.
struct TickFrame : vm::MethodFrame {
    TickFrame(vm::VMCore* core, vm::MethodEnv* env) : core(core) { enter(core, env); }
    ~TickFrame() { exit(core); }
    TickFrame(const TickFrame&) = delete;
    TickFrame& operator=(const TickFrame&) = delete;

    vm::VMCore* core;
};

// The tick of a setTimeout or setInterval timer. Such a timer is out of script's reach: its own
// function is the one listener it can ever have, so that function runs without an event being
// made.
vm::Atom ownFunctionTick(vm::VMObject* self, vm::MethodEnv* env)
{
    TimerObject* timer = timerOf(self);
    TickFrame frame(timer->tickCore(), env);
    const int32_t iteration = ++timer->intSlotRef(TimerObject::kIteration);
    runIntervalFunction(self, iteration, frame.core, env);
    return vm::kUndefinedAtom;
}

} // namespace

vm::Atom Bodies::SetIntervalTimer_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    self->coerceAndSetSlot(bindingId(self, "intervals"), vm::aotNewObject(&frame, 0, nullptr)->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SetIntervalTimer_static_clearInterval(vm::VMObject* self, uint32_t id, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* intervals = intervalsOf(static_cast<vm::ClassClosure*>(self));
    const vm::Atom entry = intervals->getUintProperty(id);
    if (vm::atomKind(entry) != vm::kObjectTag || vm::atomIsNull(entry))
        return vm::kUndefinedAtom;
    timerOf(static_cast<vm::VMObject*>(vm::atomPointer(entry)))->stop();
    intervals->delUintProperty(id);
    return vm::kUndefinedAtom;
}

// --- package functions ---

uint32_t Bodies::skellan_utils_setTimeout(vm::VMObject*, vm::VMObject* closure, double delay, vm::Atom* rest, int32_t restCount,
                                  vm::MethodEnv* env)
{
    return setIntervalTimer(closure, delay, false, rest, restCount, env);
}

uint32_t Bodies::skellan_utils_setInterval(vm::VMObject*, vm::VMObject* closure, double delay, vm::Atom* rest, int32_t restCount,
                                   vm::MethodEnv* env)
{
    return setIntervalTimer(closure, delay, true, rest, restCount, env);
}

vm::Atom Bodies::skellan_utils_clearTimeout(vm::VMObject*, uint32_t id, vm::MethodEnv* env)
{
    return SetIntervalTimer_static_clearInterval(setIntervalTimerClass(env), id, env);
}

vm::Atom Bodies::skellan_utils_clearInterval(vm::VMObject*, uint32_t id, vm::MethodEnv* env)
{
    return SetIntervalTimer_static_clearInterval(setIntervalTimerClass(env), id, env);
}

vm::Atom Bodies::Timer_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    player::PlayerToplevel* toplevel = toplevelOf(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* event = toplevel->playerClass(Block::ClassId::Event);
    vm::ClassClosure* dispatcher = toplevel->playerClass(Block::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::TimerEvent, {object, event});
    vm::ClassClosure* timer = vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::Timer, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::SetIntervalTimer, {object, dispatcher, timer});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureTimer
