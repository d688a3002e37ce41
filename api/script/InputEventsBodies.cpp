// The input events: stage coordinates are NaN while a local coordinate is, touch samples are
// copied through a fresh ByteArray; constructors, clone and toString are generated.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureInputEventsBodies.h"

#include "api/natives/events/GestureEventObject.h"
#include "api/natives/events/MouseEventObject.h"
#include "api/natives/events/TouchEventObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/AotInterface.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace api::playerApiFixtureInputEvents {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

// NaN while either local coordinate is NaN, else the target's mapping of the point.
template <typename Event>
double stagePoint(vm::VMObject* self, double (Event::*stage)())
{
    auto* event = static_cast<Event*>(self);
    return std::isnan(event->localX()) || std::isnan(event->localY()) ? NAN : (event->*stage)();
}

} // namespace

double Bodies::MouseEvent_get_stageX(vm::VMObject* self, vm::MethodEnv*)
{
    return stagePoint(self, &MouseEventObject::getStageX);
}

double Bodies::MouseEvent_get_stageY(vm::VMObject* self, vm::MethodEnv*)
{
    return stagePoint(self, &MouseEventObject::getStageY);
}

double Bodies::TouchEvent_get_stageX(vm::VMObject* self, vm::MethodEnv*)
{
    return stagePoint(self, &TouchEventObject::getStageX);
}

double Bodies::TouchEvent_get_stageY(vm::VMObject* self, vm::MethodEnv*)
{
    return stagePoint(self, &TouchEventObject::getStageY);
}

double Bodies::GestureEvent_get_stageX(vm::VMObject* self, vm::MethodEnv*)
{
    return stagePoint(self, &GestureEventObject::getStageX);
}

double Bodies::GestureEvent_get_stageY(vm::VMObject* self, vm::MethodEnv*)
{
    return stagePoint(self, &GestureEventObject::getStageY);
}

double Bodies::PressAndTapGestureEvent_get_tapStageX(vm::VMObject* self, vm::MethodEnv*)
{
    auto* event = static_cast<GestureEventObject*>(self);
    return std::isnan(event->tapLocalX()) || std::isnan(event->tapLocalY()) ? NAN : event->getTapStageX();
}

double Bodies::PressAndTapGestureEvent_get_tapStageY(vm::VMObject* self, vm::MethodEnv*)
{
    auto* event = static_cast<GestureEventObject*>(self);
    return std::isnan(event->tapLocalX()) || std::isnan(event->tapLocalY()) ? NAN : event->getTapStageY();
}

// Only samples that were given are taken.
vm::Atom Bodies::TouchEvent_set_initialSamples(vm::VMObject* self, vm::VMObject* bytes, vm::MethodEnv*)
{
    if (bytes)
        static_cast<TouchEventObject*>(self)->setSamples(bytes);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::TouchEvent_get_initialSamples(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ByteArrayObject* copy = static_cast<vm::ByteArrayClass*>(env->toplevel()->getClass(vm::kClassByteArray))->newByteArray();
    static_cast<TouchEventObject*>(self)->privateGetSamples(copy);
    return copy;
}

vm::Atom Bodies::TouchEventIntent_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GesturePhase_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InputEvents_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto define = [&](uint32_t classId, std::initializer_list<vm::ClassClosure*> chain) {
        return vm::BuiltinScript::defineClass(&frame, env, self, classId, chain);
    };
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* event = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::Event);
    for (uint32_t id : {ClassId::MouseEvent, ClassId::KeyboardEvent, ClassId::FocusEvent, ClassId::TouchEvent})
        define(id, {object, event});
    define(ClassId::TouchEventIntent, {object});
    define(ClassId::GesturePhase, {object});
    vm::ClassClosure* gesture = define(ClassId::GestureEvent, {object, event});
    define(ClassId::TransformGestureEvent, {object, event, gesture});
    define(ClassId::PressAndTapGestureEvent, {object, event, gesture});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureInputEvents
