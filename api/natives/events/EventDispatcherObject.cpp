#include "api/natives/events/EventDispatcherObject.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/ListenerEntry.h"
#include "api/natives/events/ListenerList.h"
#include "api/natives/events/ListenerTable.h"

#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/types/Traits.h"

#include <algorithm>
#include <iterator>

namespace api {

bool EventDispatcherObject::isInstanceOf(player::PlayerToplevel* toplevel, vm::VMObject* object, int32_t classId)
{
    if (classId < 0)
        return false;
    vm::Traits* traits = toplevel->playerClassTraits(classId);
    return traits && toplevel->atomIsType(object->toAtom(), traits);
}

namespace {

constexpr const char* kTouchTypes[] = {"touchBegin",     "touchEnd",         "touchMove",      "touchOver",
                                       "touchOut",       "touchRollOver",    "touchRollOut",   "touchTap",
                                       "proximityBegin", "proximityEnd",     "proximityMove",  "proximityOver",
                                       "proximityOut",   "proximityRollOver", "proximityRollOut"};
constexpr const char* kGestureTypes[] = {"gestureZoom",         "gesturePan",        "gestureRotate",
                                         "gestureTwoFingerTap", "gesturePressAndTap", "gestureSwipe"};

// The broadcast types a dispatcher is counted for, with the frame list of the first three and
// "frameLabel".
struct CountedType {
    const char* name;
    ListenerTable::Counted counter;
    int32_t frameEvent;
};
constexpr CountedType kCountedTypes[] = {
    {"enterFrame", ListenerTable::kEnterFrame, player::PlayerQvmCore::kEnterFrame},
    {"frameConstructed", ListenerTable::kFrameConstructed, player::PlayerQvmCore::kFrameConstructed},
    {"exitFrame", ListenerTable::kExitFrame, player::PlayerQvmCore::kExitFrame},
    {"activate", ListenerTable::kActivate, -1},
    {"deactivate", ListenerTable::kDeactivate, -1},
    {"throttle", ListenerTable::kThrottle, -1},
    {"frameLabel", ListenerTable::kFrameLabel, player::PlayerQvmCore::kFrameLabel},
};

template <size_t N>
bool isOneOf(vm::VMCore* core, vm::String* type, const char* const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return core->internStringLatin1(name) == type; });
}

// The list of a bucket for a type, purged of dead weak listeners once per collection.
ListenerList* lookupListenerList(PriorityBucket* bucket, vm::String* type, uint32_t collectionStamp)
{
    ListenerList* list = bucket->find(type);
    if (list)
        list->purge(collectionStamp);
    return list;
}

uint32_t collectionStamp(vm::VMObject* object)
{
    // Stamps start at 0 with no collection; a purge is due after each finished sweep.
    return object->collector()->sweepCount() + 1;
}

// The running code's context, or null outside script.
player::PlayerCodeContext* runningContext(vm::VMCore* core)
{
    return static_cast<player::PlayerCodeContext*>(core->findCurrentCodeContext());
}

} // namespace

player::SecurityContext* runningSecurityContext(player::PlayerQvmCore* core)
{
    player::PlayerCodeContext* context = runningContext(core);
    player::PlayerSystemServices* services = core->systemServices;
    return context && services ? services->securityContextOf(context->movie()) : nullptr;
}

EventDispatcherObject::EventDispatcherObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate)
{
    if (vtable)
        creatorContext_ = runningContext(core());
}

EventDispatcherObject::~EventDispatcherObject()
{
    dispatchDepth_ = 0;
    recursionReported_ = false;
    table_ = nullptr;
    creatorContext_ = nullptr;
    gc::RCObject::clearSlot(&target_);
}

void EventDispatcherObject::initialize(vm::VMObject* target)
{
    if (target)
        gc::GC::writeBarrierRC(collector(), this, &target_, target);
}

player::PlayerToplevel* EventDispatcherObject::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

player::PlayerQvmCore* EventDispatcherObject::playerCore() const
{
    return static_cast<player::PlayerQvmCore*>(core());
}

player::SecurityContext* EventDispatcherObject::getCreatorSecurityContext()
{
    player::PlayerSystemServices* services = playerCore()->systemServices;
    return creatorContext_ && services ? services->securityContextOf(creatorContext_->movie()) : nullptr;
}

display::DisplayList* EventDispatcherObject::listHolder()
{
    if (display::DisplayList* list = displayList())
        return list;
    player::FrameContent* content = playerCore()->player().frameContent;
    return content && !content->displayLists().empty() ? content->displayLists().front() : nullptr;
}

// --- the registry ---

ListenerList* EventDispatcherObject::getListenerList(vm::String* type, bool useCapture, int32_t priority, bool create,
                                                     bool copy)
{
    if (!table_)
        return nullptr;
    PriorityList* priorities = create ? table_->ensureList(useCapture) : table_->list(useCapture);
    if (!priorities)
        return nullptr;
    PriorityBucket* bucket = create ? priorities->findOrInsert(priority) : priorities->find(priority);
    if (!bucket)
        return nullptr;
    ListenerList* list = lookupListenerList(bucket, type, collectionStamp(this));
    if (!list) {
        if (!create)
            return nullptr;
        list = ListenerList::create(collector());
        bucket->put(type, list);
    }
    return copy && list->length() >= 2 ? list->snapshot() : list;
}

ListenerList* EventDispatcherObject::findRegistration(vm::String* type, bool useCapture, vm::VMObject* listener,
                                                      int32_t* index, bool skipPriority, int32_t priority)
{
    PriorityList* priorities = table_ ? table_->list(useCapture) : nullptr;
    if (!priorities)
        return nullptr;
    for (uint32_t i = 0; i < priorities->length(); ++i) {
        PriorityBucket* bucket = priorities->at(i);
        if (skipPriority && bucket->priority() == priority)
            continue;
        ListenerList* list = lookupListenerList(bucket, type, collectionStamp(this));
        const int32_t at = list ? list->find(listener) : -1;
        if (at >= 0) {
            if (index)
                *index = at;
            return list;
        }
    }
    return nullptr;
}

void EventDispatcherObject::addEventListener(vm::String* type, vm::VMObject* function, bool useCapture, int32_t priority,
                                             bool useWeakReference)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerQvmCore* core = playerCore();
    toplevel->checkNullArgument(type, "type");
    toplevel->checkNullArgument(function, "listener");
    type = core->internString(type);
    if (!function->isFunction())
        toplevel->throwArgumentError(2005, core->internStringLatin1("1"), core->internStringLatin1("Function"));
    // Checked before anything is registered, so a refused registration leaves no entry behind.
    if (type == core->internStringLatin1("frameLabel")
        && !isInstanceOf(toplevel, effectiveTarget(), core->playerApiBlock() ? core->playerApiBlock()->classIds.frameLabel : -1))
        toplevel->throwTypeError(3722);
    // A priority changes only through removal first.
    if (findRegistration(type, useCapture, function, nullptr, true, priority))
        return;
    if (!table_)
        gc::GC::writeBarrier(collector(), this, &table_, ListenerTable::create(collector()));
    ListenerList* list = getListenerList(type, useCapture, priority, true, false);
    if (list->containsMatch(function))
        return;
    player::PlayerCodeContext* context = runningContext(core);
    display::ScriptPlayer* movie = context ? context->movie() : nullptr;
    player::PlayerSystemServices* services = core->systemServices;
    list->append(ListenerEntry::create(collector(), function, useWeakReference,
                                       context && services ? services->securityContextOf(movie) : nullptr, movie));
    if (type == core->internStringLatin1("uncaughtError"))
        core->addUncaughtErrorListener();
    countRegistration(type, true);
    listenerAdded(type);
}

void EventDispatcherObject::removeEventListener(vm::String* type, vm::VMObject* listener, bool useCapture)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerQvmCore* core = playerCore();
    toplevel->checkNullArgument(type, "type");
    toplevel->checkNullArgument(listener, "listener");
    type = core->internString(type);
    int32_t index = -1;
    ListenerList* list = findRegistration(type, useCapture, listener, &index, false, 0);
    if (!list)
        return;
    if (type == core->internStringLatin1("uncaughtError"))
        core->removeUncaughtErrorListener();
    list->removeAt(uint32_t(index));
    countRegistration(type, false);
    listenerRemoved(type);
}

void EventDispatcherObject::removeListenersOfMovie(const display::ScriptPlayer* movie)
{
    if (!table_)
        return;
    player::PlayerQvmCore* core = playerCore();
    for (const bool useCapture : {true, false}) {
        PriorityList* phase = table_->list(useCapture);
        for (uint32_t b = 0; phase && b < phase->length(); ++b) {
            PriorityBucket* bucket = phase->at(b);
            for (uint32_t t = 0; t < bucket->typeCount(); ++t) {
                ListenerList* list = bucket->listAt(t);
                vm::String* type = bucket->typeAt(t);
                for (uint32_t i = list->length(); i-- > 0;) {
                    if (list->at(i)->movie() != movie)
                        continue;
                    if (type == core->internStringLatin1("uncaughtError"))
                        core->removeUncaughtErrorListener();
                    list->removeAt(i);
                    countRegistration(type, false);
                    listenerRemoved(type);
                }
            }
        }
    }
}

void EventDispatcherObject::countRegistration(vm::String* type, bool added)
{
    player::PlayerQvmCore* core = playerCore();
    const int32_t step = added ? 1 : -1;
    if (isOneOf(core, type, kTouchTypes)) {
        table_->touchCount += step;
        return;
    }
    if (isOneOf(core, type, kGestureTypes)) {
        table_->gestureCount += step;
        return;
    }
    if (type == core->internStringLatin1("render")) {
        display::DisplayList* holder = asDisplayObject() ? listHolder() : nullptr;
        if (!holder || (!added && table_->renderCount <= 0))
            return;
        table_->renderCount += step;
        if (added && table_->renderCount == 1)
            core->addRenderListener(holder, this, runningSecurityContext(core));
        else if (!added && table_->renderCount == 0)
            core->removeRenderListener(holder, this);
        return;
    }
    if (type == core->internStringLatin1("allComplete")) {
        if (added)
            core->addAllCompleteListener(this);
        return;
    }
    for (const CountedType& counted : kCountedTypes) {
        if (type != core->internStringLatin1(counted.name))
            continue;
        const bool frameType = counted.frameEvent >= 0;
        display::DisplayList* holder = frameType ? listHolder() : nullptr;
        if (frameType && counted.counter != ListenerTable::kFrameLabel && !asDisplayObject())
            return;
        int32_t& count = table_->counts[counted.counter];
        if (!added && count <= 0)
            return;
        count += step;
        const bool first = added ? count == 1 : count == 0;
        if (!first)
            return;
        if (frameType) {
            if (added)
                core->addFrameListener(holder, player::PlayerQvmCore::FrameEvent(counted.frameEvent), this);
            else
                core->removeFrameListener(holder, player::PlayerQvmCore::FrameEvent(counted.frameEvent), this);
        } else if (counted.counter == ListenerTable::kThrottle) {
            if (added)
                core->addThrottleListener(this);
            else
                core->removeThrottleListener(this);
        } else if (counted.counter == ListenerTable::kActivate || counted.counter == ListenerTable::kDeactivate) {
            const bool activate = counted.counter == ListenerTable::kActivate;
            if (added)
                core->addActivationListener(activate, this);
            else
                core->removeActivationListener(activate, this);
        }
        return;
    }
}

bool EventDispatcherObject::hasListenerOfType(vm::String* type, bool strict)
{
    if (!table_)
        return false;
    const uint32_t stamp = collectionStamp(this);
    if (PriorityList* capture = table_->list(true))
        for (uint32_t i = 0; i < capture->length(); ++i)
            if (ListenerList* list = lookupListenerList(capture->at(i), type, stamp); list && list->length() > 0)
                return true;
    if (PriorityList* bubble = table_->list(false)) {
        // Whether the filter applies, and the running code's context, are asked once a listener
        // is found.
        enum class Filter { unknown, none, byContext } filter = Filter::unknown;
        player::SecurityContext* running = nullptr;
        for (uint32_t i = 0; i < bubble->length(); ++i) {
            ListenerList* list = lookupListenerList(bubble->at(i), type, stamp);
            if (!list || list->length() == 0)
                continue;
            if (filter == Filter::unknown) {
                player::PlayerQvmCore* core = playerCore();
                const int32_t loaderInfoId = core->playerApiBlock() ? core->playerApiBlock()->classIds.loaderInfo : -1;
                filter = strict && isInstanceOf(playerToplevel(), effectiveTarget(), loaderInfoId) ? Filter::byContext : Filter::none;
                if (filter == Filter::byContext)
                    running = runningSecurityContext(core);
            }
            if (filter == Filter::none)
                return true;
            // Code of another security context does not learn of a loader's listeners.
            for (uint32_t j = 0; j < list->length(); ++j)
                if (!list->at(j)->securityContext() || list->at(j)->securityContext() == running)
                    return true;
        }
    }
    return false;
}

bool EventDispatcherObject::hasEventListener(vm::String* type)
{
    playerToplevel()->checkNullArgument(type, "type");
    return hasListenerOfType(core()->internString(type), true);
}

bool EventDispatcherObject::willTrigger(vm::String* type)
{
    playerToplevel()->checkNullArgument(type, "type");
    return willTriggerType(core()->internString(type), true);
}

bool EventDispatcherObject::willTriggerType(vm::String* type, bool strict)
{
    TargetChain chain;
    return hasListenersAlongChain(type, strict, chain);
}

void EventDispatcherObject::removeAllListeners()
{
    if (!table_)
        return;
    player::PlayerQvmCore* core = playerCore();
    display::DisplayList* holder = listHolder();
    for (const CountedType& counted : kCountedTypes) {
        if (table_->counts[counted.counter] == 0)
            continue;
        if (counted.frameEvent >= 0)
            core->removeFrameListener(holder, player::PlayerQvmCore::FrameEvent(counted.frameEvent), this);
    }
    table_ = nullptr;
}

void EventDispatcherObject::removeListenersOfMovie(display::ScriptPlayer* movie)
{
    if (!table_)
        return;
    const uint32_t stamp = collectionStamp(this);
    for (bool useCapture : {true, false}) {
        PriorityList* priorities = table_->list(useCapture);
        for (uint32_t i = 0; priorities && i < priorities->length(); ++i) {
            PriorityBucket* bucket = priorities->at(i);
            for (uint32_t t = 0; t < bucket->typeCount(); ++t) {
                ListenerList* list = bucket->listAt(t);
                list->purge(stamp);
                for (uint32_t j = list->length(); j-- > 0;)
                    if (list->at(j)->movie() == movie)
                        list->removeAt(j);
            }
        }
    }
}

int32_t EventDispatcherObject::touchListenerCount() const
{
    return table_ ? table_->touchCount : 0;
}

int32_t EventDispatcherObject::gestureListenerCount() const
{
    return table_ ? table_->gestureCount : 0;
}

} // namespace api
