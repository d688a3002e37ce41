// Dispatch of events along the display list: the target chain, the capture, target and bubble
// phases, and the calls of the listeners with their failures reported.

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/events/ListenerEntry.h"
#include "api/natives/events/ListenerList.h"
#include "api/natives/events/ListenerTable.h"
#include "api/natives/events/ScriptEntryCall.h"

#include "display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"

namespace api {

namespace {

// Two security contexts see each other; an unknown context stands for the player's own code.
bool mutuallyAccessible(player::SecurityContext* a, player::SecurityContext* b)
{
    return !a || !b || a == b;
}

} // namespace

bool EventDispatcherObject::canDispatchEvents(player::PlayerQvmCore* core)
{
    const player::CorePlayer& player = core->player();
    return !core->scriptTerminated() && !player.destroying && !player.fatalError && !core->collector()->sweeping();
}

DisplayObject* EventDispatcherObject::displayObjectOf(vm::VMObject* object)
{
    if (!object)
        return nullptr;
    if (object == this)
        return asDisplayObject();
    const player::PlayerApiBlock* block = playerCore()->playerApiBlock();
    return block && isInstanceOf(playerToplevel(), object, block->classIds.displayObject) ? static_cast<DisplayObject*>(object) : nullptr;
}

bool EventDispatcherObject::isOnStage()
{
    DisplayObject* object = displayObjectOf(effectiveTarget());
    return object && object->stage();
}

bool EventDispatcherObject::dispatchEventFunction(vm::VMObject* event)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(event, "event");
    auto* record = static_cast<EventObject*>(event);
    if (record->target() || !canDispatchEvents(playerCore()))
        return true;
    vm::String* type = record->type();
    toplevel->checkNullArgument(type, "type");
    type = core()->internIfNeeded(type);
    TargetChain chain;
    if (hasListenersAlongChain(type, true, chain)) {
        dispatchAlongChain(record, chain);
        return !record->isDefaultPrevented();
    }
    // Nobody hears it: an error event must not vanish unreported.
    vm::TryFrame region(core());
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        reportUnheardEvent(record);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
    return true;
}

bool EventDispatcherObject::dispatchToOwnListeners(EventObject* event)
{
    if (displayObjectOf(effectiveTarget()))
        return dispatchEventFunction(event);
    if (event->target() || !canDispatchEvents(playerCore()))
        return true;
    dispatchAlongChain(event, TargetChain());
    return !event->isDefaultPrevented();
}

bool EventDispatcherObject::hasListenersAlongChain(vm::String* type, bool strict, TargetChain& chain)
{
    if (!displayObjectOf(effectiveTarget()))
        return hasListenerOfType(type, strict);
    buildTargetChain(chain);
    if (auto* application = static_cast<EventDispatcherObject*>(playerCore()->applicationObject());
        application && application->hasListenerOfType(type, strict))
        return true;
    for (display::SObject* node : chain)
        if (DisplayObject* object = DisplayObject::of(node); object && object->hasListenerOfType(type, strict))
            return true;
    return false;
}

void EventDispatcherObject::buildTargetChain(TargetChain& chain)
{
    DisplayObject* target = displayObjectOf(effectiveTarget());
    display::SObject* node = target ? target->node() : nullptr;
    if (!node)
        return;
    player::SecurityContext* security = target->securityContext();
    // The limit: the stage's root for objects on the stage, else the highest ancestor that
    // shares access with the target.
    display::SObject* limit = node;
    if (DisplayObject* stage = static_cast<DisplayObject*>(target->stage()); stage && stage->node()) {
        limit = stage->node();
    } else {
        for (display::SObject* parent = node->parent; parent; parent = parent->parent) {
            DisplayObject* object = DisplayObject::of(parent);
            if (!object || !mutuallyAccessible(security, object->securityContext()))
                break;
            limit = parent;
        }
    }
    for (; node; node = node->parent) {
        DisplayObject* object = DisplayObject::of(node);
        if (!object || !mutuallyAccessible(security, object->securityContext()))
            break;
        if (chain.capacity() < 32)
            chain.reserve(32);
        chain.push_back(node);
        if ((object->flags() & DisplayObject::kNativeView) || node == limit)
            break;
    }
}

void EventDispatcherObject::dispatchAlongChain(EventObject* event, const TargetChain& chain)
{
    player::PlayerQvmCore* core = playerCore();
    vm::VMObject* target = effectiveTarget();
    event->setTarget(target);
    if (!displayObjectOf(target)) {
        event->setEventPhase(EventObject::kAtTarget);
        event->setCurrentTarget(target);
        callListeners(event, false);
        return;
    }
    if (chain.empty())
        return;
    if (dispatchDepth_ >= core->eventRecursionLimit) {
        if (recursionReported_)
            return;
        recursionReported_ = true;
        playerToplevel()->throwError(vm::kClassError, 2094);
    }
    // Undone however the dispatch ends: a terminated script unwinds through here.
    struct DepthScope {
        EventDispatcherObject* self;
        explicit DepthScope(EventDispatcherObject* self) : self(self) { ++self->dispatchDepth_; }
        ~DepthScope()
        {
            --self->dispatchDepth_;
            self->recursionReported_ = false;
        }
    } depth(this);
    event->setEventPhase(EventObject::kCapturing);
    vm::VMObject* stage = core->stage();
    const auto stopped = [event] { return event->propagationStopped() || event->immediatePropagationStopped(); };
    const auto visit = [&](DisplayObject* object, bool checkSecurity) {
        event->setCurrentTarget(object);
        object->callListeners(event, checkSecurity);
        return !stopped();
    };
    // Keys also reach the application object: its capture listeners first, its others last; not
    // when a native view's object tops the chain, as that view has the keys itself.
    auto* application = static_cast<EventDispatcherObject*>(core->applicationObject());
    if (application) {
        DisplayObject* top = DisplayObject::of(chain.back());
        if ((top && (top->flags() & DisplayObject::kNativeView)) || !isInstanceOfClassNamed(event, "skellan.events.KeyboardEvent"))
            application = nullptr;
    }
    const auto visitApplication = [&] {
        event->setCurrentTarget(application);
        application->callListeners(event, false);
        return !stopped();
    };
    bool going = !application || visitApplication();
    // The stage as the target: its capture listeners hear the event first.
    if (going && chain.size() == 1 && stage && stage == DisplayObject::of(chain.front()))
        going = visit(static_cast<DisplayObject*>(stage), true);
    for (size_t i = chain.size(); going && i-- > 1;)
        if (DisplayObject* object = DisplayObject::of(chain[i]))
            going = visit(object, object == stage);
    if (going) {
        event->setEventPhase(EventObject::kAtTarget);
        event->setCurrentTarget(target);
        callListeners(event, target == stage);
        going = !stopped();
    }
    if (going && event->bubbles()) {
        event->setEventPhase(EventObject::kBubbling);
        for (size_t i = 1; going && i < chain.size(); ++i)
            if (DisplayObject* object = DisplayObject::of(chain[i]))
                going = visit(object, object == stage);
    }
    if (going && application)
        visitApplication();
}

void EventDispatcherObject::callListeners(EventObject* event, bool checkSecurity)
{
    vm::String* type = event->type();
    if (!type || !table_)
        return;
    type = core()->internIfNeeded(type);
    PriorityList* priorities = table_->list(event->eventPhase() == EventObject::kCapturing);
    if (!priorities || priorities->length() == 0)
        return;
    const bool useCapture = event->eventPhase() == EventObject::kCapturing;
    // Listeners on the way to a target of another security context do not hear it.
    DisplayObject* guarded = checkSecurity && event->target() != event->currentTarget() ? displayObjectOf(event->target()) : nullptr;
    // Highest priority first; a bucket inserted meanwhile shifts the ones above it by one index.
    for (uint32_t index = priorities->length(); index-- > 0;) {
        const int32_t priority = priorities->at(index)->priority();
        ListenerList* snapshot = getListenerList(type, useCapture, priority, false, true);
        for (uint32_t i = 0; snapshot && i < snapshot->length(); ++i) {
            ListenerEntry* entry = snapshot->at(i);
            if (guarded && !mutuallyAccessible(entry->securityContext(), guarded->securityContext()))
                continue;
            if (vm::VMObject* function = entry->resolve(toplevel()))
                callListener(event, function);
            if (event->immediatePropagationStopped())
                return;
        }
    }
}

void EventDispatcherObject::callListener(EventObject* event, vm::VMObject* function)
{
    // A terminated script stops the whole dispatch, not just this listener.
    vm::Atom argv[2] = {vm::kNullObjectAtom, event->toAtom()};
    callScript(function, 1, argv, nullptr, Uncatchable::rethrow);
}

bool runScriptEntry(player::PlayerQvmCore* core, player::PlayerToplevel* toplevel, vm::CodeContext* context, bool rethrowUncatchable,
                    void (*body)(void* data), void* data)
{
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::MethodFrame frame;
    if (context)
        frame.enter(core, context);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kReportUncaught;
    try {
        body(data);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        vm::Exception* exception = core->currentException;
        if (rethrowUncatchable && exception && exception->isUncatchable()) {
            if (context)
                frame.exit(core);
            core->throwException(exception);
        }
        core->reportUncaughtError(exception, toplevel);
        if (context)
            frame.exit(core);
        return false;
    }
    if (context)
        frame.exit(core);
    return true;
}

bool EventDispatcherObject::callScript(vm::VMObject* function, int32_t argc, vm::Atom* argv, vm::CodeContext* context,
                                       Uncatchable uncatchable)
{
    if (!context)
        context = vm::VMObject::functionCodeContextIfFunction(function);
    if (!context)
        context = vm::VMObject::definingCodeContext(function);
    struct Call {
        vm::VMObject* function;
        int32_t argc;
        vm::Atom* argv;
    } call {function, argc, argv};
    return runScriptEntry(playerCore(), playerToplevel(), context, uncatchable == Uncatchable::rethrow,
                          [](void* data) {
                              auto* c = static_cast<Call*>(data);
                              c->function->call(c->argc, c->argv);
                          },
                          &call);
}

bool EventDispatcherObject::dispatchEventObject(EventObject* event, const TargetChain& chain)
{
    dispatchAlongChain(event, chain);
    // An event nothing kept is reclaimed by the reference counts; one that a listener stored
    // stays for the collector.
    return event->isDefaultPrevented();
}

} // namespace api
