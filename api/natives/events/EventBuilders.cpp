// The builders through which the engine raises events on script objects, and the reports of
// error and status events that nobody hears.

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/events/InputEventSupport.h"
#include "api/natives/system/NativeApplicationObject.h"

#include "display/SObject.h"
#include "display/SubtreeWalk.h"
#include "platform/host/core/Clock.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"

#include "vm/abc/Multiname.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cstring>

namespace api {

namespace {

std::string utf8Of(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

vm::Atom stringOrNull(vm::String* text)
{
    return text ? text->toAtom() : vm::kNullStringAtom;
}

vm::Atom boolean(bool value)
{
    return value ? vm::kTrueAtom : vm::kFalseAtom;
}

// The class of a qualified name, or null when the block has none.
vm::ClassClosure* findClass(player::PlayerToplevel* toplevel, const char* qualifiedName)
{
    vm::VMCore* core = toplevel->core();
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom found = toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internStringLatin1(qualifiedName));
        region.leave();
        auto* object = vm::atomKind(found) == vm::kObjectTag ? static_cast<vm::VMObject*>(vm::atomPointer(found)) : nullptr;
        return object ? object->asClassClosure() : nullptr;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        return nullptr;
    }
}

// A public String property, or null when it is not a string.
vm::String* stringProperty(player::PlayerToplevel* toplevel, vm::Atom object, const char* name)
{
    const vm::Atom value = toplevel->getPublicProperty(object, toplevel->core()->internStringLatin1(name));
    return vm::atomKind(value) == vm::kStringTag && !vm::atomIsNull(value) ? static_cast<vm::String*>(vm::atomPointer(value))
                                                                            : nullptr;
}

// The part of a URL before its first "?".
std::string withoutQuery(const char* url)
{
    const char* query = std::strchr(url, '?');
    return query ? std::string(url, size_t(query - url)) : std::string(url);
}

} // namespace

bool EventDispatcherObject::isInstanceOfClassNamed(vm::VMObject* object, const char* qualifiedName)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(object->vtable()->toplevel());
    vm::ClassClosure* type = findClass(toplevel, qualifiedName);
    return type && toplevel->atomIsType(object->toAtom(), type->instanceTraits());
}

void EventDispatcherObject::reportOrPassOn(player::PlayerQvmCore* core)
{
    vm::Exception* exception = core->currentException;
    if (exception && exception->isUncatchable())
        core->throwException(exception);
    core->reportUncaughtError(exception, playerToplevel());
}

EventObject* EventDispatcherObject::constructEvent(const char* className, vm::String* type,
                                                  std::initializer_list<vm::Atom> arguments)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::ClassClosure* eventClass = findClass(toplevel, className);
    if (!eventClass)
        toplevel->throwError(vm::kClassReferenceError, 1065, core()->internStringLatin1(className));
    constexpr size_t kMaxArguments = 24;
    vm::Atom argv[kMaxArguments + 2] = {eventClass->toAtom(), type->toAtom()};
    // argv[0] is the receiver; the type is the first argument.
    size_t count = 1;
    for (vm::Atom argument : arguments)
        if (count < kMaxArguments + 1)
            argv[1 + count++] = argument;
    return static_cast<EventObject*>(vm::atomPointer(eventClass->construct(int32_t(count), argv)));
}

bool EventDispatcherObject::buildAndDispatch(const char* className, vm::String* type, std::initializer_list<vm::Atom> arguments,
                                             const std::function<void(EventObject*)>& prepare, Input input)
{
    player::PlayerQvmCore* core = playerCore();
    if (!canDispatchEvents(core))
        return false;
    type = core->internString(type);
    TargetChain chain;
    if (!hasListenersAlongChain(type, false, chain))
        return false;
    if (input == Input::user)
        if (auto* application = static_cast<NativeApplicationObject*>(core->applicationObject()))
            application->lastInputSeconds = double(platform::host::Clock::current().wallNanoseconds() / 1000000) / 1000.0;
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        EventObject* event = constructEvent(className, type, arguments);
        if (prepare)
            prepare(event);
        const bool prevented = dispatchEventObject(event, chain);
        region.leave();
        if (input == Input::user) {
            player::CorePlayer& player = core->player();
            if (player.inputHandled)
                *player.inputHandled = true;
            player.updateAfterEventRequested = false;
        }
        return prevented;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        reportOrPassOn(core);
        return false;
    }
}

bool EventDispatcherObject::dispatchSimpleEvent(vm::String* type, bool bubbles, bool cancelable)
{
    return buildAndDispatch("skellan.events.Event", type, {boolean(bubbles), boolean(cancelable)});
}

void EventDispatcherObject::dispatchSimpleEventToSubtree(vm::String* type, display::SObject* node)
{
    dispatchSimpleEvent(type, false, false);
    if (!node)
        return;
    // An object without a script object hides its subtree.
    display::SubtreeWalk walk(node->firstChild);
    while (display::SObject* child = walk.next()) {
        if (DisplayObject* object = DisplayObject::of(child))
            object->dispatchSimpleEvent(type, false, false);
        else
            walk.skipChildren();
    }
}

bool EventDispatcherObject::dispatchBroadcastEvent(vm::String* type)
{
    return dispatchAtTarget("skellan.events.Event", type, {vm::kFalseAtom, vm::kFalseAtom});
}

bool EventDispatcherObject::dispatchThrottleEvent(vm::String* state, double targetFrameRate)
{
    return dispatchAtTarget("skellan.events.ThrottleEvent", core()->internStringLatin1("throttle"),
                            {vm::kFalseAtom, vm::kFalseAtom, state ? state->toAtom() : vm::kNullObjectAtom, core()->doubleToAtom(targetFrameRate)});
}

bool EventDispatcherObject::dispatchFullScreenEvent(bool fullScreen, bool interactive)
{
    return dispatchAtTarget("skellan.events.FullScreenEvent", playerCore()->constantString(player::kStrFullScreen),
                            {vm::kFalseAtom, vm::kFalseAtom, boolean(fullScreen), boolean(interactive)});
}

bool EventDispatcherObject::dispatchStageOrientationEvent(vm::String* type, bool cancelable, vm::String* before, vm::String* after)
{
    return buildAndDispatch("skellan.events.StageOrientationEvent", type,
                            {vm::kFalseAtom, boolean(cancelable), stringOrNull(before), stringOrNull(after)});
}

namespace {

// Writes a constant field of an event that script code cannot set.
void setEventField(EventObject* event, const char* name, vm::String* value)
{
    const auto binding = event->traits()->getBindings()->findByName(event->core()->internConstantString(name));
    event->coerceAndSetSlot(vm::TraitsBindings::idOf(binding), value ? value->toAtom() : vm::kNullObjectAtom);
}

constexpr int32_t kFirstCodecVersion = 13;
constexpr int32_t kFirstReasonVersion = 20;
constexpr int32_t kFirstDriverVersion = 26;

} // namespace

bool EventDispatcherObject::dispatchStageVideoEvent(vm::String* status, vm::String* colorSpace, vm::String* codec)
{
    const int32_t version = playerCore()->player().swfVersion();
    return buildAndDispatch("skellan.events.StageVideoEvent", core()->internConstantString("renderState"),
                            {vm::kFalseAtom, vm::kFalseAtom, status ? status->toAtom() : vm::kNullObjectAtom,
                             colorSpace ? colorSpace->toAtom() : vm::kNullObjectAtom},
                            [&](EventObject* event) {
                                if (codec && version >= kFirstCodecVersion)
                                    setEventField(event, "codecInfo", codec);
                            });
}

bool EventDispatcherObject::dispatchVideoEvent(vm::String* status, vm::String* codec)
{
    const int32_t version = playerCore()->player().swfVersion();
    return buildAndDispatch("skellan.events.VideoEvent", core()->internConstantString("renderState"),
                            {vm::kFalseAtom, vm::kFalseAtom, status ? status->toAtom() : vm::kNullObjectAtom}, [&](EventObject* event) {
                                if (codec && version >= kFirstCodecVersion)
                                    setEventField(event, "codecInfo", codec);
                            });
}

bool EventDispatcherObject::dispatchVideoTextureEvent(vm::String* status, vm::String* colorSpace, vm::String* codec)
{
    return buildAndDispatch("skellan.events.VideoTextureEvent", core()->internConstantString("renderState"),
                            {vm::kFalseAtom, vm::kFalseAtom, status ? status->toAtom() : vm::kNullObjectAtom,
                             colorSpace ? colorSpace->toAtom() : vm::kNullObjectAtom},
                            [&](EventObject* event) {
                                if (codec)
                                    setEventField(event, "codecInfo", codec);
                            });
}

bool EventDispatcherObject::dispatchVideoAvailabilityEvent(vm::String* availability, vm::String* reason, vm::String* driver)
{
    const int32_t version = playerCore()->player().swfVersion();
    return buildAndDispatch("skellan.events.StageVideoAvailabilityEvent", core()->internConstantString("stageVideoAvailability"),
                            {vm::kFalseAtom, vm::kFalseAtom, availability ? availability->toAtom() : vm::kNullObjectAtom},
                            [&](EventObject* event) {
                                if (reason && version >= kFirstReasonVersion)
                                    setEventField(event, "reason", reason);
                                if (driver && version >= kFirstDriverVersion)
                                    setEventField(event, "driver", driver);
                            });
}

bool EventDispatcherObject::dispatchAllComplete(vm::VMObject* target)
{
    return dispatchAtTarget("skellan.events.Event", core()->internStringLatin1("allComplete"), {vm::kFalseAtom, vm::kFalseAtom},
                            target);
}

bool EventDispatcherObject::dispatchAtTarget(const char* className, vm::String* type, std::initializer_list<vm::Atom> arguments,
                                             vm::VMObject* target)
{
    player::PlayerQvmCore* core = playerCore();
    if (!canDispatchEvents(core))
        return false;
    type = core->internString(type);
    if (!willTriggerType(type, false))
        return false;
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        EventObject* event = constructEvent(className, type, arguments);
        event->setTarget(target ? target : effectiveTarget());
        event->setCurrentTarget(effectiveTarget());
        event->setEventPhase(EventObject::kAtTarget);
        callListeners(event, false);
        region.leave();
        return event->isDefaultPrevented();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        reportOrPassOn(core);
        return false;
    }
}

bool EventDispatcherObject::dispatchTextEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* text)
{
    return buildAndDispatch("skellan.events.TextEvent", type, {boolean(bubbles), boolean(cancelable), text->toAtom()});
}

bool EventDispatcherObject::dispatchDataEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* data)
{
    return buildAndDispatch("skellan.events.DataEvent", type, {boolean(bubbles), boolean(cancelable), data->toAtom()});
}

bool EventDispatcherObject::dispatchAccelerometerEvent(double timestamp, double x, double y, double z)
{
    vm::VMCore* vm = core();
    return buildAndDispatch("skellan.events.AccelerometerEvent", vm->internConstantString("update"),
                            {boolean(false), boolean(false), vm->doubleToAtom(timestamp), vm->doubleToAtom(x), vm->doubleToAtom(y),
                             vm->doubleToAtom(z)});
}

bool EventDispatcherObject::dispatchGeolocationEvent(double timestamp, double latitude, double longitude, double altitude,
                                                     double horizontalAccuracy, double verticalAccuracy, double speed, double heading)
{
    vm::VMCore* vm = core();
    return buildAndDispatch("skellan.events.GeolocationEvent", vm->internConstantString("update"),
                            {boolean(false), boolean(false), vm->doubleToAtom(latitude), vm->doubleToAtom(longitude),
                             vm->doubleToAtom(altitude), vm->doubleToAtom(horizontalAccuracy), vm->doubleToAtom(verticalAccuracy),
                             vm->doubleToAtom(speed), vm->doubleToAtom(heading), vm->doubleToAtom(timestamp)});
}

bool EventDispatcherObject::dispatchShaderEvent(vm::VMObject* bitmap, vm::VMObject* bytes, vm::VMObject* numbers)
{
    auto objectOrNull = [](vm::VMObject* object) { return object ? object->toAtom() : vm::kNullObjectAtom; };
    return buildAndDispatch("skellan.events.ShaderEvent", core()->internConstantString("complete"),
                            {boolean(false), boolean(false), objectOrNull(bitmap), objectOrNull(bytes), objectOrNull(numbers)});
}

bool EventDispatcherObject::dispatchProgressEvent(vm::String* type, bool bubbles, bool cancelable, uint64_t loaded,
                                                  uint64_t total)
{
    type = core()->internString(type);
    const char* className = type == core()->internStringLatin1("outputProgress") ? "skellan.events.OutputProgressEvent"
                                                                                : "skellan.events.ProgressEvent";
    return buildAndDispatch(className, type, {boolean(bubbles), boolean(cancelable), core()->doubleToAtom(double(loaded)),
                                              core()->doubleToAtom(double(total))});
}

bool EventDispatcherObject::dispatchActivityEvent(bool activating)
{
    return buildAndDispatch("skellan.events.ActivityEvent", core()->internConstantString("activity"),
                            {boolean(false), boolean(false), boolean(activating)});
}

bool EventDispatcherObject::dispatchSampleDataEvent(double position, vm::VMObject* data)
{
    return buildAndDispatch("skellan.events.SampleDataEvent", core()->internConstantString("sampleData"),
                            {boolean(false), boolean(false), core()->doubleToAtom(position), data->toAtom()});
}

bool EventDispatcherObject::dispatchServerSocketConnectEvent(vm::VMObject* socket)
{
    return buildAndDispatch("skellan.events.ServerSocketConnectEvent", core()->internStringLatin1("connect"),
                            {boolean(false), boolean(false), socket->toAtom()});
}

bool EventDispatcherObject::dispatchDatagramSocketDataEvent(vm::String* srcAddress, int32_t srcPort, vm::String* dstAddress,
                                                            int32_t dstPort, vm::VMObject* data)
{
    return buildAndDispatch("skellan.events.DatagramSocketDataEvent", core()->internStringLatin1("data"),
                            {boolean(false), boolean(false), stringOrNull(srcAddress), core()->intToAtom(srcPort),
                             stringOrNull(dstAddress), core()->intToAtom(dstPort),
                             data ? data->toAtom() : vm::kNullObjectAtom});
}

bool EventDispatcherObject::dispatchNetMonitorEvent(vm::VMObject* netStream)
{
    return buildAndDispatch("skellan.events.NetMonitorEvent", core()->internStringLatin1("netStreamCreate"),
                            {boolean(false), boolean(false), netStream->toAtom()});
}

bool EventDispatcherObject::dispatchNetDataEvent(double timestamp, vm::VMObject* info)
{
    return buildAndDispatch("skellan.events.NetDataEvent", core()->internStringLatin1("mediaTypeData"),
                            {boolean(false), boolean(false), core()->doubleToAtom(timestamp), info->toAtom()});
}

bool EventDispatcherObject::dispatchRemoteNotificationEvent(vm::String* type, vm::VMObject* data, vm::String* tokenId)
{
    return buildAndDispatch("skellan.events.RemoteNotificationEvent", core()->internString(type),
                            {boolean(false), boolean(false), data ? data->toAtom() : vm::kNullObjectAtom, stringOrNull(tokenId)});
}

bool EventDispatcherObject::isRedirected(const char* requestUrl, const char* responseUrl)
{
    return requestUrl && responseUrl && withoutQuery(requestUrl) != withoutQuery(responseUrl);
}

bool EventDispatcherObject::dispatchHTTPStatusEvent(vm::String* type, bool bubbles, bool cancelable, int32_t status,
                                                    const char* requestUrl, const char* responseUrl)
{
    return buildAndDispatch("skellan.events.HTTPStatusEvent", type,
                            {boolean(bubbles), boolean(cancelable), core()->intToAtom(status),
                             boolean(isRedirected(requestUrl, responseUrl))});
}

void EventDispatcherObject::notifyHttpStatus(int32_t status, const char* requestUrl, const char* responseUrl,
                                             const std::string& headerLines)
{
    player::PlayerQvmCore* core = playerCore();
    if (!canDispatchEvents(core))
        return;
    TargetChain chain;
    if (!hasListenersAlongChain(core->internConstantString("httpResponseStatus"), false, chain))
        return;
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::ClassClosure* dispatcherClass = findClass(toplevel, "skellan.events.EventDispatcher");
    vm::String* name = core->internConstantString("dispatchHttpStatusEvent");
    const intptr_t binding = dispatcherClass ? dispatcherClass->instanceTraits()->getBindings()->findByName(name) : 0;
    if (vm::TraitsBindings::kindOf(binding) != vm::TraitsBindings::kMethod)
        return;
    vm::Multiname multiname;
    toplevel->publicName(name, multiname);
    vm::Atom argv[5] = {toAtom(), core->uintToAtom(uint32_t(status)), boolean(isRedirected(requestUrl, responseUrl)),
                        responseUrl ? core->newStringUTF8(reinterpret_cast<const uint8_t*>(responseUrl), int32_t(std::strlen(responseUrl)))->toAtom()
                                    : vm::kNullStringAtom,
                        core->newStringUTF8(reinterpret_cast<const uint8_t*>(headerLines.data()), int32_t(headerLines.size()))->toAtom()};
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        toplevel->callBoundProperty(toAtom(), &multiname, 4, argv, vtable(), binding);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        vm::Exception* exception = core->currentException;
        if (exception && exception->isUncatchable())
            core->throwException(exception);
    }
}

bool EventDispatcherObject::dispatchGestureEvent(vm::String* type, const GestureRecord& record)
{
    static constexpr struct {
        uint32_t bit;
        const char* name;
    } kPhases[] = {{GestureRecord::kBegin, "begin"}, {GestureRecord::kUpdate, "update"}, {GestureRecord::kEnd, "end"},
                   {GestureRecord::kAll, "all"}};
    if (!isInstanceOfClassNamed(this, "skellan.display.InteractiveObject"))
        return false;
    type = core()->internString(type);
    const display::GestureDetail& gesture = record.gesture;
    double localX = 0;
    double localY = 0;
    if (display::SObject* node = static_cast<DisplayObject*>(this)->node())
        InputEventSupport::stageToNode(node, record.stageX, record.stageY, localX, localY);
    const vm::Atom x = core()->doubleToAtom(localX / 20.0);
    const vm::Atom y = core()->doubleToAtom(localY / 20.0);
    const auto number = [this](double value) { return core()->doubleToAtom(value); };
    const bool pressAndTap = type == core()->internStringLatin1("gesturePressAndTap");
    // The platform reports no modifier keys and no tap point apart from the gesture's own.
    const auto dispatchPhase = [&](vm::Atom phase) {
        if (pressAndTap)
            return buildAndDispatch("skellan.events.PressAndTapGestureEvent", type, {vm::kTrueAtom, vm::kFalseAtom, phase, x, y, x, y},
                                    nullptr, Input::user);
        if (gesture.transform)
            return buildAndDispatch("skellan.events.TransformGestureEvent", type,
                                    {vm::kTrueAtom, vm::kFalseAtom, phase, x, y, number(gesture.scaleX), number(gesture.scaleY),
                                     number(gesture.rotation), number(gesture.offsetX), number(gesture.offsetY)},
                                    nullptr, Input::user);
        return buildAndDispatch("skellan.events.GestureEvent", type, {vm::kTrueAtom, vm::kFalseAtom, phase, x, y}, nullptr, Input::user);
    };
    if (gesture.phases == 0)
        return dispatchPhase(vm::kNullStringAtom);
    bool prevented = false;
    for (const auto& phase : kPhases)
        if (gesture.phases & phase.bit)
            prevented = dispatchPhase(core()->internStringLatin1(phase.name)->toAtom()) || prevented;
    return prevented;
}

bool EventDispatcherObject::relatedObjectHidden(vm::VMObject* related)
{
    if (!related || !isInstanceOfClassNamed(related, "skellan.display.DisplayObject") ||
        !isInstanceOfClassNamed(this, "skellan.display.DisplayObject"))
        return false;
    player::SecurityContext* theirs = static_cast<DisplayObject*>(related)->securityContext();
    player::SecurityContext* ours = static_cast<DisplayObject*>(this)->securityContext();
    return theirs && ours && theirs != ours;
}

bool EventDispatcherObject::dispatchFocusEvent(vm::String* type, bool cancelable, vm::VMObject* related, int32_t keyCode)
{
    if (!isInstanceOfClassNamed(this, "skellan.display.InteractiveObject"))
        return false;
    const bool hidden = relatedObjectHidden(related);
    player::PlayerQvmCore* core = playerCore();
    return buildAndDispatch("skellan.events.FocusEvent", type,
                            {vm::kTrueAtom, boolean(cancelable), hidden || !related ? vm::kNullObjectAtom : related->toAtom(),
                             vm::kFalseAtom, core->uintToAtom(uint32_t(keyCode))},
                            relatedHiddenMark(hidden));
}

bool EventDispatcherObject::dispatchKeyboardEvent(vm::String* type, bool cancelable, uint32_t charCode, uint32_t keyCode,
                                                  uint32_t keyLocation)
{
    if (!isInstanceOfClassNamed(this, "skellan.display.InteractiveObject"))
        return false;
    player::PlayerQvmCore* core = playerCore();
    return buildAndDispatch("skellan.events.KeyboardEvent", type,
                            {vm::kTrueAtom, boolean(cancelable), core->uintToAtom(charCode), core->uintToAtom(keyCode),
                             core->uintToAtom(keyLocation)},
                            nullptr, Input::user);
}

bool EventDispatcherObject::dispatchSoftKeyboardEvent(vm::String* type, bool cancelable, vm::VMObject* related, bool userTriggered)
{
    const char* interactive = "skellan.display.InteractiveObject";
    if (!isInstanceOfClassNamed(this, interactive))
        return false;
    if (related && !isInstanceOfClassNamed(related, interactive))
        related = nullptr;
    vm::VMCore* vm = core();
    return buildAndDispatch("skellan.events.SoftKeyboardEvent", type,
                            {vm::kTrueAtom, boolean(cancelable), related ? related->toAtom() : vm::kNullObjectAtom,
                             vm->internConstantString(userTriggered ? "userTriggered" : "contentTriggered")->toAtom()});
}

std::function<void(EventObject*)> EventDispatcherObject::relatedHiddenMark(bool hidden)
{
    if (!hidden)
        return nullptr;
    return [this](EventObject* event) {
        playerToplevel()->setPublicProperty(event->toAtom(), core()->internStringLatin1("isRelatedObjectInaccessible"), vm::kTrueAtom);
    };
}

bool EventDispatcherObject::placePointer(vm::String* type, const PointerRecord& record, PointerPlace& place)
{
    // Pointer moves come all the time: whether anybody listens is asked first.
    if (!willTriggerType(core()->internString(type), false) || !isInstanceOfClassNamed(this, "skellan.display.InteractiveObject"))
        return false;
    double localX = 0;
    double localY = 0;
    if (display::SObject* node = static_cast<DisplayObject*>(this)->node())
        InputEventSupport::stageToNode(node, record.stageX, record.stageY, localX, localY);
    place.localX = core()->doubleToAtom(localX / 20.0);
    place.localY = core()->doubleToAtom(localY / 20.0);
    vm::VMObject* related = record.relatedObject;
    place.relatedHidden = relatedObjectHidden(related);
    place.related = place.relatedHidden || !related ? vm::kNullObjectAtom : related->toAtom();
    return true;
}

bool EventDispatcherObject::dispatchMouseEvent(vm::String* type, bool bubbles, bool cancelable, const PointerRecord& record)
{
    PointerPlace place;
    if (!placePointer(type, record, place))
        return false;
    return buildAndDispatch("skellan.events.MouseEvent", type,
                            {boolean(bubbles), boolean(cancelable), place.localX, place.localY, place.related, boolean(record.ctrlKey),
                             boolean(record.altKey), boolean(record.shiftKey), boolean(record.buttonDown), core()->intToAtom(record.delta),
                             boolean(record.commandKey), boolean(record.controlKey), core()->intToAtom(record.clickCount)},
                            relatedHiddenMark(place.relatedHidden), Input::user);
}

bool EventDispatcherObject::dispatchTouchEvent(vm::String* type, bool bubbles, bool cancelable, const PointerRecord& record,
                                               int32_t touchPointId, bool primaryTouch)
{
    PointerPlace place;
    if (!placePointer(type, record, place))
        return false;
    // The platform reports no contact size or pressure.
    const vm::Atom unknown = core()->nanAtom();
    return buildAndDispatch("skellan.events.TouchEvent", type,
                            {boolean(bubbles), boolean(cancelable), core()->intToAtom(touchPointId), boolean(primaryTouch), place.localX,
                             place.localY, unknown, unknown, unknown, place.related},
                            relatedHiddenMark(place.relatedHidden), Input::user);
}

// --- error and status events ---

void EventDispatcherObject::reportUnhandled(const char* name, const std::string& particulars, vm::VMObject* event)
{
    player::PlayerQvmCore* core = playerCore();
    vm::String* argument = core->internStringLatin1(name);
    const std::string report = utf8Of(core->formatPlayerError(2044, &argument, 1)) + particulars;
    if (reportUnhandledEvent(event))
        core->api().traceLine(report);
}

bool EventDispatcherObject::reportUnhandledEvent(vm::VMObject* event)
{
    player::PlayerQvmCore* core = playerCore();
    if (!event || !core->hasUncaughtErrorListeners())
        return true;
    return !core->api().dispatchUncaughtError(playerToplevel(), event->toAtom());
}

bool EventDispatcherObject::dispatchErrorEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* text,
                                               int32_t errorId)
{
    if (!text)
        return false;
    if (buildAndDispatch("skellan.events.ErrorEvent", type,
                         {boolean(bubbles), boolean(cancelable), text->toAtom(), core()->intToAtom(errorId)}))
        return true;
    if (!willTriggerType(core()->internString(type), false) && canDispatchEvents(playerCore()))
        reportUnhandled("ErrorEvent", " text=" + utf8Of(text), nullptr);
    return false;
}

bool EventDispatcherObject::dispatchAsyncErrorEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* text, vm::Atom error)
{
    if (!text)
        return false;
    if (buildAndDispatch("skellan.events.AsyncErrorEvent", type, {boolean(bubbles), boolean(cancelable), text->toAtom(), error}))
        return true;
    if (!willTriggerType(core()->internString(type), false) && canDispatchEvents(playerCore()))
        reportUnhandled("AsyncErrorEvent", " text=" + utf8Of(text), nullptr);
    return false;
}

bool EventDispatcherObject::dispatchIOErrorEvent(vm::String* type, bool bubbles, bool cancelable, int32_t errorId,
                                                 vm::String* url)
{
    return dispatchIOErrorAt(type, bubbles, cancelable, errorId, " URL: ", url);
}

bool EventDispatcherObject::dispatchFileIOErrorEvent(vm::String* type, bool bubbles, bool cancelable, int32_t errorId,
                                                     vm::String* path)
{
    return dispatchIOErrorAt(type, bubbles, cancelable, errorId, " file: ", path);
}

bool EventDispatcherObject::dispatchIOErrorAt(vm::String* type, bool bubbles, bool cancelable, int32_t errorId, const char* label,
                                              vm::String* where)
{
    player::PlayerQvmCore* core = playerCore();
    if (!canDispatchEvents(core))
        return false;
    type = core->internString(type);
    vm::String* text = core->formatPlayerError(errorId, nullptr, 0);
    const bool heard = willTriggerType(type, false);
    if (heard && core->debugger && where && where->length() > 0)
        text = core->internStringLatin1((utf8Of(text) + label + utf8Of(where)).c_str());
    if (heard)
        return buildAndDispatch("skellan.events.IOErrorEvent", type,
                                {boolean(bubbles), boolean(cancelable), text->toAtom(), core->intToAtom(errorId)});
    // Unheard: the event is built all the same, for the uncaught-error listeners.
    EventObject* event = nullptr;
    {
        player::PlayerQvmCore::ScriptEntry entry(core);
        vm::TryFrame region(core);
        region.catchAction = vm::TryFrame::kCatchHere;
        try {
            event = constructEvent("skellan.events.IOErrorEvent", type,
                                   {boolean(bubbles), boolean(cancelable), text->toAtom(), core->intToAtom(errorId)});
            region.leave();
        } catch (const vm::ScriptUnwind&) {
            region.beginCatch();
            reportOrPassOn(core);
        }
    }
    reportUnhandled("IOErrorEvent", " text=" + utf8Of(core->formatPlayerError(errorId, nullptr, 0)), event);
    return false;
}

bool EventDispatcherObject::dispatchSecurityErrorEvent(int32_t errorId, vm::String* argument)
{
    return dispatchSecurityErrorEvent(errorId, &argument, argument ? 1 : 0);
}

bool EventDispatcherObject::dispatchSecurityErrorEvent(int32_t errorId, vm::String** arguments, int32_t count)
{
    player::PlayerQvmCore* core = playerCore();
    vm::String* type = core->internStringLatin1("securityError");
    vm::String* text = core->formatPlayerError(errorId, arguments, count);
    if (willTriggerType(type, false))
        return buildAndDispatch("skellan.events.SecurityErrorEvent", type,
                                {vm::kFalseAtom, vm::kFalseAtom, text->toAtom(), core->intToAtom(errorId)});
    if (canDispatchEvents(core))
        reportUnhandled("SecurityErrorEvent", " text=" + utf8Of(text), nullptr);
    return false;
}

bool EventDispatcherObject::dispatchStatusEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* code,
                                                vm::String* level)
{
    player::PlayerQvmCore* core = playerCore();
    type = core->internString(type);
    if (willTriggerType(type, false))
        return buildAndDispatch("skellan.events.StatusEvent", type,
                                {boolean(bubbles), boolean(cancelable), stringOrNull(code), stringOrNull(level)});
    if (canDispatchEvents(core) && level && core->internString(level) == core->internStringLatin1("error"))
        reportUnhandled("StatusEvent", " level=error" + (code ? ", code=" + utf8Of(code) : std::string()), nullptr);
    return false;
}

void EventDispatcherObject::reportUnheardEvent(EventObject* event)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    const vm::Atom atom = event->toAtom();
    if (isInstanceOfClassNamed(event, "skellan.events.ErrorEvent")) {
        if (vm::String* text = stringProperty(toplevel, atom, "text"))
            reportUnhandled(utf8Of(event->type()).c_str(), " text=" + utf8Of(text), event);
    }
    const auto reportLevel = [&](const char* name, vm::Atom holder) {
        vm::String* level = stringProperty(toplevel, holder, "level");
        if (!level || core()->internString(level) != core()->internStringLatin1("error"))
            return;
        vm::String* code = stringProperty(toplevel, holder, "code");
        reportUnhandled(name, " level=error" + (code ? ", code=" + utf8Of(code) : std::string()), event);
    };
    if (isInstanceOfClassNamed(event, "skellan.events.StatusEvent"))
        reportLevel("StatusEvent", atom);
    if (isInstanceOfClassNamed(event, "skellan.events.NetStatusEvent")) {
        const vm::Atom info = toplevel->getPublicProperty(atom, core()->internStringLatin1("info"));
        if (vm::atomKind(info) == vm::kObjectTag && !vm::atomIsNull(info))
            reportLevel("NetStatusEvent", info);
    }
}

} // namespace api
