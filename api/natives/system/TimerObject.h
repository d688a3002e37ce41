#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace vm {
class ClassClosure;
class CodeContext;
class MethodEnv;
}

namespace api {

class ScriptTimerEntry;

// The native half of a script Timer: the repeating entry in the player's IntervalMgr that calls
// the timer's tick closure after each delay, and the dispatch of its "timer" event. The script
// half (delay, repeat count, iteration) lives in the object's slots.
class TimerObject : public EventDispatcherObject {
public:
    TimerObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~TimerObject() override;

    // --- natives of Timer ---
    // A running timer keeps its closure and its schedule.
    void _start(double delay, vm::VMObject* closure);
    // The script half's tick, as compiled, with the method environment of its closure: the
    // timer runs it itself, without the generic call of the closure, on every fire.
    using Tick = vm::Atom (*)(vm::VMObject* self, vm::MethodEnv* env);
    void startTicking(double delay, vm::VMObject* closure, Tick tick, vm::MethodEnv* tickEnv);
    void _timerDispatch();
    // The same with the event class already known, as the compiled tick has it.
    void dispatchTimerEvent(vm::ClassClosure* eventClass);
    void stop();
    bool get_running() const { return entry_ || unloadedWhileRunning_; }
    // A setTimeout or setInterval timer: its own function is its one listener, called without
    // an event.
    void setCallsOwnFunction() { callsOwnFunction_ = true; }
    bool callsOwnFunction() const { return callsOwnFunction_; }
    // The core a ticking timer's fires run on.
    player::PlayerQvmCore* tickCore() const { return tickCore_; }

    // --- the entry's calls ---
    // Calls the closure in a protected region; a script error is reported as uncaught.
    void fireClosure();
    // The movie that started the timer went away: the unload hook of its class, if any, runs.
    void movieUnloaded();
    // The manager deleted the entry (after an unload): the timer still reports running until
    // script stops it.
    void entryDeleted();

    // Script slots of Timer, by their ids and by their positions in the object; the same in
    // every subclass.
    enum Slot { kDelay, kRepeatCount, kIteration, kSlotCount };
    static uint32_t slotId(vm::VMObject* timer, Slot slot);
    static uint32_t slotPosition(vm::VMObject* timer, Slot slot);
    // The repeat count and the iteration, read and written in place.
    int32_t intSlot(Slot slot) { return intSlotRef(slot); }
    void setIntSlot(Slot slot, int32_t value) { intSlotRef(slot) = value; }
    int32_t& intSlotRef(Slot slot);

    // Timer's slots (the two ints, then the Number) lie in the object itself, ahead of the
    // native fields; subclasses add theirs after the object.
    static constexpr uint16_t kSlotAreaOffset = sizeof(EventDispatcherObject);

private:
    uint64_t slotArea_[2] = {};

    player::SecurityContext* securityContext_ = nullptr;
    ScriptTimerEntry* entry_ = nullptr;
    vm::VMObject* closure_ = nullptr;
    Tick tick_ = nullptr;
    vm::MethodEnv* tickEnv_ = nullptr;
    // What every fire asks, fixed once the timer ticks: the closure's code context and the
    // object's own core and toplevel.
    vm::CodeContext* tickContext_ = nullptr;
    player::PlayerQvmCore* tickCore_ = nullptr;
    player::PlayerToplevel* tickToplevel_ = nullptr;
    bool unloadedWhileRunning_ = false;
    bool callsOwnFunction_ = false;
};

} // namespace api
