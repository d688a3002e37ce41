// The event classes: an Event keeps its type and travel flags in its native part.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureEventsBodies.h"

#include "api/natives/system/EventObject.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace api {

using Bodies = PlayerApiFixtureEventsBodies;

vm::Atom Bodies::Event_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::MethodEnv*)
{
    static_cast<EventObject*>(self)->initialize(type, bubbles != 0, cancelable != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Event_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::String*, vm::MethodEnv*)
{
    static_cast<EventObject*>(self)->initialize(type, bubbles != 0, cancelable != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextEvent_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::EventDispatcher_construct(vm::VMObject*, vm::MethodEnv*)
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
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::TextEvent, {object, event});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::EventDispatcher, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
