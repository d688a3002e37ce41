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
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api {

using Bodies = PlayerApiFixtureEventsBodies;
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

void construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::MethodEnv* env)
{
    static_cast<player::PlayerToplevel*>(env->toplevel())->checkNullArgument(type, "type");
    static_cast<EventObject*>(self)->initialize(type, bubbles != 0, cancelable != 0);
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
    setField(self, env, "status", env->core()->intToAtom(status));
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

vm::Atom Bodies::GestureEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* phase, double localX, double localY, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    setField(self, env, "phase", stringOrNull(phase));
    setField(self, env, "localX", env->core()->doubleToAtom(localX));
    setField(self, env, "localY", env->core()->doubleToAtom(localY));
    return vm::kUndefinedAtom;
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
    if (event && static_cast<EventObject*>(event)->target()) {
        vm::Toplevel* toplevel = env->toplevel();
        vm::Multiname name;
        toplevel->publicName(env->core()->internConstantString("clone"), name);
        vm::VTable* vtable = toplevel->vtableOfAtom(event->toAtom());
        vm::Atom argv[1] = {event->toAtom()};
        const vm::Atom copy = toplevel->callBoundProperty(event->toAtom(), &name, 0, argv, vtable,
                                                          toplevel->lookupBinding(vtable->traits(), &name));
        event = vm::atomIsNull(copy) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(copy));
    }
    return static_cast<EventDispatcherObject*>(self)->dispatchEventFunction(event) ? 1 : 0;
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
    vm::ClassClosure* text = define(ClassId::TextEvent, {object, event});
    define(ClassId::DataEvent, {object, event, text});
    vm::ClassClosure* error = define(ClassId::ErrorEvent, {object, event, text});
    define(ClassId::IOErrorEvent, {object, event, text, error});
    define(ClassId::SecurityErrorEvent, {object, event, text, error});
    for (uint32_t id : {ClassId::StatusEvent, ClassId::NetStatusEvent, ClassId::SyncEvent, ClassId::ProgressEvent,
                        ClassId::HTTPStatusEvent, ClassId::TimerEvent, ClassId::ActivityEvent, ClassId::AccelerometerEvent,
                        ClassId::GestureEvent})
        define(id, {object, event});
    define(ClassId::EventDispatcher, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
