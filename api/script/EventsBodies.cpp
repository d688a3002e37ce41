// The event classes: an Event keeps its type and travel flags in its native part.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureEventsBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/system/EventObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api {

using Bodies = PlayerApiFixtureEventsBodies;

namespace {

vm::Atom stringOrNull(vm::String* text)
{
    return text ? text->toAtom() : vm::kNullStringAtom;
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

vm::Atom constructErrorEvent(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* text,
                             int32_t id, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    setField(self, env, "text", stringOrNull(text));
    setField(self, env, "errorID", env->core()->intToAtom(id));
    return vm::kUndefinedAtom;
}

} // namespace

vm::Atom Bodies::Event_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    return vm::kUndefinedAtom;
}

// A new Event of the same type and travel flags, not yet dispatched.
vm::VMObject* Bodies::Event_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* event = static_cast<EventObject*>(self);
    vm::ClassClosure* eventClass = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(PlayerApiFixtureBlock::ClassId::Event);
    vm::Atom argv[4] = {eventClass->toAtom(), event->type() ? event->type()->toAtom() : vm::kNullStringAtom,
                        event->bubbles() ? vm::kTrueAtom : vm::kFalseAtom, event->cancelable() ? vm::kTrueAtom : vm::kFalseAtom};
    return static_cast<vm::VMObject*>(vm::atomPointer(eventClass->construct(3, argv)));
}

vm::Atom Bodies::Event_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* text, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    setField(self, env, "text", stringOrNull(text));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ErrorEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* text, int32_t id, vm::MethodEnv* env)
{
    return constructErrorEvent(self, type, bubbles, cancelable, text, id, env);
}

vm::Atom Bodies::IOErrorEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* text, int32_t id, vm::MethodEnv* env)
{
    return constructErrorEvent(self, type, bubbles, cancelable, text, id, env);
}

vm::Atom Bodies::SecurityErrorEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* text, int32_t id, vm::MethodEnv* env)
{
    return constructErrorEvent(self, type, bubbles, cancelable, text, id, env);
}

vm::Atom Bodies::StatusEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String* code, vm::String* level, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    setField(self, env, "code", stringOrNull(code));
    setField(self, env, "level", stringOrNull(level));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ProgressEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, double bytesLoaded, double bytesTotal, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    setField(self, env, "bytesLoaded", env->core()->doubleToAtom(bytesLoaded));
    setField(self, env, "bytesTotal", env->core()->doubleToAtom(bytesTotal));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::HTTPStatusEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, int32_t status, int32_t redirected, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    construct(self, type, bubbles, cancelable, env);
    setField(self, env, "status", env->core()->intToAtom(status));
    setField(self, env, "redirected", redirected ? vm::kTrueAtom : vm::kFalseAtom);
    return vm::kUndefinedAtom;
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

vm::Atom Bodies::TextEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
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

vm::Atom Bodies::ErrorEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IOErrorEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityErrorEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StatusEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ProgressEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::HTTPStatusEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GestureEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::EventDispatcher_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Events_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* event = vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::Event, {object});
    vm::ClassClosure* text = vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::TextEvent, {object, event});
    vm::ClassClosure* error = vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::ErrorEvent, {object, event, text});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::IOErrorEvent, {object, event, text, error});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::SecurityErrorEvent, {object, event, text, error});
    for (uint32_t id : {PlayerApiFixtureBlock::ClassId::StatusEvent, PlayerApiFixtureBlock::ClassId::ProgressEvent,
                        PlayerApiFixtureBlock::ClassId::HTTPStatusEvent, PlayerApiFixtureBlock::ClassId::GestureEvent})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, event});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::EventDispatcher, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
