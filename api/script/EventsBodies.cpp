// The event classes: an Event keeps its type and travel flags in its native part. Constructors,
// clone and toString of most classes are generated from their declarations; these are the rest.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureEventsBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/events/TextEventObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace api::playerApiFixtureEvents {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

vm::Atom stringOrNull(vm::String* text)
{
    return text ? text->toAtom() : vm::kNullStringAtom;
}

vm::Atom field(vm::VMObject* self, vm::MethodEnv* env, const char* name)
{
    return env->toplevel()->getPublicProperty(self->toAtom(), env->core()->internConstantString(name));
}

// Stores a constructor argument in the event's public field of that name.
void setField(vm::VMObject* self, vm::MethodEnv* env, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(self->toAtom(), env->core()->internConstantString(name), value);
}

// A private field of the event's class, by its binding.
uint32_t privateSlot(vm::VMObject* self, vm::MethodEnv* env, const char* name)
{
    return vm::TraitsBindings::idOf(self->traits()->getBindings()->findByName(env->core()->internConstantString(name)));
}

vm::Atom privateField(vm::VMObject* self, vm::MethodEnv* env, const char* name)
{
    return self->getSlotAtom(privateSlot(self, env, name));
}

void setPrivateField(vm::VMObject* self, vm::MethodEnv* env, const char* name, vm::Atom value)
{
    self->coerceAndSetSlot(privateSlot(self, env, name), value);
}

// Calls a public method of the value through its method table.
vm::Atom callPublicMethod(vm::MethodEnv* env, vm::Atom receiver, const char* method, std::initializer_list<vm::Atom> arguments)
{
    vm::Toplevel* toplevel = env->toplevel();
    vm::Multiname name;
    toplevel->publicName(env->core()->internConstantString(method), name);
    vm::VTable* vtable = toplevel->vtableOfAtom(receiver);
    vm::Atom argv[4] = {receiver};
    int32_t argc = 0;
    for (vm::Atom argument : arguments)
        argv[++argc] = argument;
    return toplevel->callBoundProperty(receiver, &name, argc, argv, vtable, toplevel->lookupBinding(vtable->traits(), &name));
}

bool isBlank(uint32_t unit)
{
    return unit == ' ' || unit == '\t';
}

// Only spaces and tabs at either end go.
vm::String* trimHeaderValue(vm::String* value)
{
    int32_t start = 0;
    int32_t end = value->length();
    while (start < end && isBlank(value->charAt(start)))
        ++start;
    while (start < end && isBlank(value->charAt(end - 1)))
        --end;
    return value->substring(start, end);
}

void construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::MethodEnv* env)
{
    static_cast<player::PlayerToplevel*>(env->toplevel())->checkNullArgument(type, "type");
    static_cast<EventObject*>(self)->initialize(type, bubbles != 0, cancelable != 0);
}

// Runs the ErrorEvent constructor of a subclass's base with a text and an id.
void constructErrorEvent(vm::VMObject* self, vm::MethodEnv* env, vm::String* type, int32_t bubbles, int32_t cancelable, vm::Atom text, int32_t id)
{
    vm::Atom values[6] = {self->toAtom(), stringOrNull(type), bubbles ? vm::kTrueAtom : vm::kFalseAtom,
                          cancelable ? vm::kTrueAtom : vm::kFalseAtom, text, vm::integerAtom(id)};
    env->vtable()->base()->init()->invoke(5, values);
}

// A new event of a player class from type, bubbles, cancelable and the values given after them.
vm::VMObject* newEvent(vm::MethodEnv* env, uint32_t classId, EventObject* from, std::initializer_list<vm::Atom> values)
{
    vm::ClassClosure* cls = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(classId));
    vm::Atom argv[8] = {cls->toAtom(), stringOrNull(from->type()), from->bubbles() ? vm::kTrueAtom : vm::kFalseAtom,
                        from->cancelable() ? vm::kTrueAtom : vm::kFalseAtom};
    int32_t argc = 3;
    for (vm::Atom value : values)
        argv[++argc] = value;
    return static_cast<vm::VMObject*>(vm::atomPointer(cls->construct(argc, argv)));
}

} // namespace

vm::Atom Bodies::Event_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    return vm::kUndefinedAtom;
}

// "[Name a=1 b=\"text\"]": every property by an ordinary public read, so getters run; only a String
// value that is not null is quoted.
vm::String* Bodies::Event_formatToString(vm::VMObject* self, vm::String* className, vm::Atom* restValues, int32_t restCount,
                                         vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::TextWriter text(env->core());
    text.writeChar('[').writeString(vm::aotToString(&frame, stringOrNull(className)));
    for (int32_t i = 0; i < restCount; ++i) {
        vm::String* name = vm::aotToString(&frame, restValues[i]);
        const vm::Atom value = env->toplevel()->getPublicProperty(self->toAtom(), name);
        text.writeChar(' ').writeString(name).writeChar('=');
        if (vm::atomKind(value) == vm::kStringTag && !vm::atomIsNull(value))
            text.writeChar('"').writeString(vm::aotToString(&frame, value)).writeChar('"');
        else
            text.writeString(vm::aotToString(&frame, value));
    }
    text.writeChar(']');
    return text.toString();
}

vm::Atom Bodies::EventPhase_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ThrottleType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// The clone also takes its own copy of the native record that typed the text.
vm::VMObject* Bodies::TextEvent_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* copy = static_cast<TextEventObject*>(newEvent(env, ClassId::TextEvent, static_cast<EventObject*>(self), {field(self, env, "text")}));
    copy->copyNativeData(self);
    return copy;
}

vm::String* Bodies::DataEvent_get_data(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return vm::aotCoerceToString(&frame, field(self, env, "text"));
}

vm::Atom Bodies::DataEvent_set_data(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setField(self, env, "text", stringOrNull(value));
    return vm::kUndefinedAtom;
}

// responseHeaders starts as an empty Array, responseURL as null.
vm::Atom Bodies::HTTPStatusEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, int32_t status, int32_t redirected, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    setPrivateField(self, env, "m_status", env->core()->intToAtom(status));
    setField(self, env, "redirected", redirected ? vm::kTrueAtom : vm::kFalseAtom);
    setField(self, env, "responseHeaders", vm::aotNewArray(&frame, 0, nullptr)->toAtom());
    return vm::kUndefinedAtom;
}

// The clone shares this event's header Array.
vm::VMObject* Bodies::HTTPStatusEvent_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* copy = newEvent(env, ClassId::HTTPStatusEvent, static_cast<EventObject*>(self),
                                  {field(self, env, "status"), field(self, env, "redirected")});
    setField(copy, env, "responseURL", field(self, env, "responseURL"));
    setField(copy, env, "responseHeaders", field(self, env, "responseHeaders"));
    return copy;
}

vm::Atom Bodies::EventDispatcher_construct(vm::VMObject* self, vm::VMObject* target, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(target);
    return vm::kUndefinedAtom;
}

// An event that was dispatched already travels again as a copy.
int32_t Bodies::EventDispatcher_dispatchEvent(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!event)
        env->toplevel()->throwTypeError(1009);
    if (static_cast<EventObject*>(event)->target()) {
        const vm::Atom copy = callPublicMethod(env, event->toAtom(), "clone", {});
        event = vm::atomIsNull(copy) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(copy));
    }
    return static_cast<EventDispatcherObject*>(self)->dispatchEventFunction(event) ? 1 : 0;
}

vm::String* Bodies::EventDispatcher_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return env->toplevel()->objectToString(self->toAtom());
}

// Each "name: value" line becomes a URLRequestHeader; lines without a colon are skipped. An Error
// raised on the way is dropped with the event; anything else thrown goes on to the caller.
vm::Atom Bodies::EventDispatcher_dispatchHttpStatusEvent(vm::VMObject* self, uint32_t status, int32_t redirected, vm::String* responseURL,
                                                         vm::String* headers, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = env->core();
    auto* eventClass = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(int32_t(ClassId::HTTPStatusEvent));
    vm::Atom argv[6] = {eventClass->toAtom(), core->internConstantString("httpResponseStatus")->toAtom(), vm::kFalseAtom,
                        vm::kFalseAtom, core->uintToAtom(status), redirected ? vm::kTrueAtom : vm::kFalseAtom};
    const vm::Atom event = eventClass->construct(5, argv);
    setField(static_cast<vm::VMObject*>(vm::atomPointer(event)), env, "responseURL", stringOrNull(responseURL));
    if (!headers)
        toplevel->throwTypeError(1009);
    auto* headerClass = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(int32_t(ClassId::URLRequestHeader));
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom list = toplevel->getPublicProperty(event, core->internConstantString("responseHeaders"));
        for (int32_t start = 0; start <= headers->length();) {
            int32_t end = headers->indexOfLatin1("\r\n", 2, start, headers->length());
            if (end < 0)
                end = headers->length();
            const int32_t colon = headers->indexOfCharCode(':', start, end);
            if (colon >= 0) {
                vm::Atom header[3] = {headerClass->toAtom(), headers->substring(start, colon)->toAtom(),
                                      trimHeaderValue(headers->substring(colon + 1, end))->toAtom()};
                callPublicMethod(env, list, "push", {headerClass->construct(2, header)});
            }
            start = end + 2;
        }
        callPublicMethod(env, self->toAtom(), "dispatchEvent", {event});
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        vm::Exception* thrown = core->currentException;
        if (!toplevel->atomIsType(thrown->value, toplevel->getClass(vm::kClassError)->instanceTraits()))
            core->throwException(thrown);
    }
    return vm::kUndefinedAtom;
}

vm::String* Bodies::EventDispatcher_static_trimHeaderValue(vm::VMObject*, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!value)
        env->toplevel()->throwTypeError(1009);
    return trimHeaderValue(value);
}

vm::Atom Bodies::UncaughtErrorEvents_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

// The error's id becomes the event's; the error is stored before the base constructor runs.
vm::Atom Bodies::AsyncErrorEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* text,
                                           vm::VMObject* error, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setField(self, env, "error", error ? error->toAtom() : vm::kNullObjectAtom);
    const vm::Atom id = error ? field(error, env, "errorID") : vm::integerAtom(0);
    constructErrorEvent(self, env, type, bubbles, cancelable, stringOrNull(text), vm::aotToInt32(&frame, id));
    return vm::kUndefinedAtom;
}

// The text and id come from the error's message and errorID; the error is stored afterwards.
vm::Atom Bodies::SQLErrorEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::VMObject* error,
                                         vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::String* text = error ? vm::aotToString(&frame, field(error, env, "message")) : env->core()->emptyString();
    const int32_t id = error ? vm::aotToInt32(&frame, field(error, env, "errorID")) : 0;
    constructErrorEvent(self, env, type, bubbles, cancelable, text->toAtom(), id);
    setPrivateField(self, env, "m_error", error ? error->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

// A value without a "stackTrace" property leaves the trace null; one with it must hold an Array.
vm::Atom Bodies::HTMLUncaughtScriptExceptionEvent_construct(vm::VMObject* self, vm::Atom exceptionValue, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    vm::Toplevel* toplevel = env->toplevel();
    vm::Atom values[4] = {self->toAtom(), core->internConstantString("uncaughtScriptException")->toAtom(), vm::kFalseAtom, vm::kTrueAtom};
    env->vtable()->base()->init()->invoke(3, values);
    setField(self, env, "exceptionValue", exceptionValue);
    if (exceptionValue == vm::kUndefinedAtom)
        toplevel->throwTypeError(1010);
    if (vm::atomIsNull(exceptionValue))
        toplevel->throwTypeError(1009);
    vm::String* name = core->internConstantString("stackTrace");
    if (!vm::aotIsTrue(&frame, vm::aotIn(&frame, name->toAtom(), exceptionValue))) {
        setField(self, env, "stackTrace", vm::kNullObjectAtom);
        return vm::kUndefinedAtom;
    }
    const vm::Atom trace = toplevel->getPublicProperty(exceptionValue, name);
    setPrivateField(self, env, "m_traceToCopy", vm::aotCoerce(toplevel, trace, toplevel->getClass(vm::kClassArray)->instanceTraits()));
    setPrivateField(self, env, "m_copiedTrace", vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

// The first read copies the saved trace; later reads answer that same copy.
vm::VMObject* Bodies::HTMLUncaughtScriptExceptionEvent_get_stackTrace(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom saved = privateField(self, env, "m_traceToCopy");
    if (!vm::atomIsNull(saved)) {
        setPrivateField(self, env, "m_traceToCopy", vm::kNullObjectAtom);
        vm::ArrayObject* copy = vm::aotNewArray(&frame, 0, nullptr);
        setPrivateField(self, env, "m_copiedTrace", copy->toAtom());
        for (int32_t index = 0; env->hasnext2(saved, index);) {
            const vm::Atom value = vm::aotNextValue(&frame, saved, index);
            copy->push(&value, 1);
        }
    }
    const vm::Atom copied = privateField(self, env, "m_copiedTrace");
    return vm::atomIsNull(copied) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(copied));
}

vm::Atom Bodies::HTMLUncaughtScriptExceptionEvent_set_stackTrace(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setPrivateField(self, env, "m_copiedTrace", value ? value->toAtom() : vm::kNullObjectAtom);
    setPrivateField(self, env, "m_traceToCopy", vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::HTMLUncaughtScriptExceptionEvent_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* cls = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(ClassId::HTMLUncaughtScriptExceptionEvent));
    vm::Atom argv[2] = {cls->toAtom(), field(self, env, "exceptionValue")};
    return static_cast<vm::VMObject*>(vm::atomPointer(cls->construct(1, argv)));
}

vm::Atom Bodies::Events_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto define = [&](uint32_t classId, std::initializer_list<vm::ClassClosure*> chain) {
        return vm::BuiltinScript::defineClass(&frame, env, self, classId, chain);
    };
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* event = define(ClassId::Event, {object});
    define(ClassId::EventPhase, {object});
    define(ClassId::ThrottleType, {object});
    vm::ClassClosure* text = define(ClassId::TextEvent, {object, event});
    define(ClassId::DataEvent, {object, event, text});
    vm::ClassClosure* error = define(ClassId::ErrorEvent, {object, event, text});
    define(ClassId::IOErrorEvent, {object, event, text, error});
    define(ClassId::SecurityErrorEvent, {object, event, text, error});
    define(ClassId::AsyncErrorEvent, {object, event, text, error});
    define(ClassId::UncaughtErrorEvent, {object, event, text, error});
    define(ClassId::SQLErrorEvent, {object, event, text, error});
    for (uint32_t id : {ClassId::StatusEvent, ClassId::NetStatusEvent, ClassId::SyncEvent, ClassId::ProgressEvent, ClassId::OutputProgressEvent, ClassId::FileListEvent,
                        ClassId::HTTPStatusEvent, ClassId::TimerEvent, ClassId::ThrottleEvent, ClassId::AccelerometerEvent,
                        ClassId::GeolocationEvent, ClassId::InvokeEvent, ClassId::MediaEvent, ClassId::StageVideoEvent,
                        ClassId::StageVideoAvailabilityEvent, ClassId::StageOrientationEvent, ClassId::LocationChangeEvent,
                        ClassId::VideoEvent, ClassId::HTMLUncaughtScriptExceptionEvent, ClassId::NetDataEvent, ClassId::NetFilterEvent,
                        ClassId::SQLEvent, ClassId::SQLUpdateEvent, ClassId::ServerSocketConnectEvent, ClassId::DNSResolverEvent,
                        ClassId::StorageVolumeChangeEvent, ClassId::BrowserInvokeEvent, ClassId::NativeWindowBoundsEvent,
                        ClassId::NativeProcessExitEvent, ClassId::RemoteNotificationEvent, ClassId::VideoTextureEvent})
        define(id, {object, event});
    vm::ClassClosure* activity = define(ClassId::ActivityEvent, {object, event});
    define(ClassId::FullScreenEvent, {object, event, activity});
    define(ClassId::IEventDispatcher, {});
    vm::ClassClosure* dispatcher = define(ClassId::EventDispatcher, {object});
    define(ClassId::UncaughtErrorEvents, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureEvents
