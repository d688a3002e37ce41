#include "api/natives/system/TimerObject.h"

#include "api/natives/events/EventObject.h"
#include "api/natives/events/ScriptEntryCall.h"
#include "api/natives/system/ScriptTimerEntry.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/TraitsBindings.h"

namespace api {

TimerObject::TimerObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    securityContext_ = playerToplevel()->currentSecurityContext();
}

TimerObject::~TimerObject()
{
    if (entry_)
        entry_->detach();
    entry_ = nullptr;
    securityContext_ = nullptr;
    gc::RCObject::clearSlot(&closure_);
}

namespace {

struct TimerSlots {
    uint32_t ids[TimerObject::kSlotCount];
    uint32_t positions[TimerObject::kSlotCount];
};

// Every script world loads the same block, so ids and positions are the same everywhere. Worker
// threads ask too: the first asker fills the table under the static's own guard.
const TimerSlots& timerSlots(vm::VMObject* timer)
{
    static const TimerSlots slots = [timer] {
        static const char* const kNames[TimerObject::kSlotCount] = {"m_delay", "m_repeatCount", "m_iteration"};
        TimerSlots found;
        vm::TraitsBindings* bindings = timer->traits()->getBindings();
        for (int i = 0; i < TimerObject::kSlotCount; ++i) {
            found.ids[i] = vm::TraitsBindings::idOf(bindings->findByName(timer->core()->internConstantString(kNames[i])));
            found.positions[i] = bindings->slot(found.ids[i]).position;
        }
        return found;
    }();
    return slots;
}

} // namespace

uint32_t TimerObject::slotId(vm::VMObject* timer, Slot slot)
{
    return timerSlots(timer).ids[slot];
}

uint32_t TimerObject::slotPosition(vm::VMObject* timer, Slot slot)
{
    return timerSlots(timer).positions[slot];
}

int32_t& TimerObject::intSlotRef(Slot slot)
{
    const vm::TraitsBindings::SlotRecord record {nullptr, slotPosition(this, slot)};
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(this) + record.offset());
}

void TimerObject::_start(double delay, vm::VMObject* closure)
{
    if (get_running())
        return;
    player::PlayerToplevel* toplevel = playerToplevel();
    display::ScriptPlayer* movie = toplevel->currentMovie();
    gc::GC::writeBarrierRC(collector(), this, &closure_, closure);
    player::CorePlayer* player = &playerCore()->player();
    entry_ = new ScriptTimerEntry(player, movie, securityContext_, delay, this);
    double id = 0;
    if (!player->intervals.addTimer(entry_, id)) {
        entry_->detach();
        delete entry_;
        entry_ = nullptr;
    }
}

void TimerObject::startTicking(double delay, vm::VMObject* closure, Tick tick, vm::MethodEnv* tickEnv)
{
    if (get_running())
        return;
    _start(delay, closure);
    tick_ = tick;
    tickEnv_ = tickEnv;
    // As calling the tick's closure would, in the closure's code context.
    tickContext_ = vm::VMObject::functionCodeContextIfFunction(closure);
    if (!tickContext_)
        tickContext_ = vm::VMObject::definingCodeContext(closure);
    tickCore_ = playerCore();
    tickToplevel_ = playerToplevel();
}

void TimerObject::stop()
{
    if (entry_)
        entry_->detach();
    entry_ = nullptr;
    unloadedWhileRunning_ = false;
}

void TimerObject::movieUnloaded()
{
    // The unload hook is a package-internal method no class of the library declares, so its
    // lookup always fails and is dropped: nothing runs here.
    unloadedWhileRunning_ = true;
}

void TimerObject::entryDeleted()
{
    entry_ = nullptr;
}

void TimerObject::_timerDispatch()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    const vm::Atom found = toplevel->resolveDefinition(toplevel->movieDomainEnv(), core()->internConstantString("skellan.events.TimerEvent"));
    dispatchTimerEvent(static_cast<vm::VMObject*>(vm::atomPointer(found))->asClassClosure());
}

void TimerObject::dispatchTimerEvent(vm::ClassClosure* eventClass)
{
    player::PlayerQvmCore* core = playerCore();
    vm::String* type = core->constantString(player::kStrTimer);
    // The event is made only for a listener; what a listener throws is reported, not passed on.
    if (hasListenerOfType(type, false)) {
        vm::TryFrame region(core);
        region.catchAction = vm::TryFrame::kCatchHere;
        try {
            // TimerEvent's constructor only initialises the event: made here without the call.
            auto* event = static_cast<EventObject*>(eventClass->instanceVTable()->createInstance(eventClass));
            event->initialize(type, false, false);
            dispatchToOwnListeners(event);
            region.leave();
        } catch (const vm::ScriptUnwind&) {
            region.beginCatch();
            core->reportUncaughtError(core->currentException, playerToplevel());
        }
    }
    core->player().updateAfterEventRequested = false;
}

void TimerObject::fireClosure()
{
    if (!closure_)
        return;
    if (!tick_) {
        // The closure runs as code of its own block.
        vm::Atom argv[1] = {playerToplevel()->mainScriptEnv()->global()->toAtom()};
        callScript(closure_, 0, argv);
        return;
    }
    player::PlayerQvmCore* core = tickCore_;
    const bool completed = runScriptEntry(core, tickToplevel_, tickContext_, false, [](void* data) {
        auto* timer = static_cast<TimerObject*>(data);
        timer->tick_(timer, timer->tickEnv_);
    }, this);
    // A function of its own that threw leaves no update request behind, as after a listener.
    if (!completed && callsOwnFunction_)
        core->player().updateAfterEventRequested = false;
}

} // namespace api
