// The input events: stage coordinates are NaN while a local coordinate is, touch samples are
// copied through a fresh ByteArray; constructors, clone and toString are generated.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureInputEventsBodies.h"

#include "api/natives/events/GestureEventObject.h"
#include "api/natives/events/MouseEventObject.h"
#include "api/natives/events/TouchEventObject.h"
#include "api/script/ScriptPropertyAccess.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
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

vm::Atom boolean(int32_t value)
{
    return value ? vm::kTrueAtom : vm::kFalseAtom;
}

vm::Atom objectOrNull(vm::VMObject* value)
{
    return value ? value->toAtom() : vm::kNullObjectAtom;
}

// The MouseEvent constructor with the receiver's type and flags and the given rest, in its order.
void constructMouseEvent(vm::VMObject* self, vm::MethodEnv* env, vm::String* type, int32_t bubbles, int32_t cancelable,
                         std::initializer_list<vm::Atom> rest)
{
    vm::Atom values[15] = {self->toAtom(), type ? type->toAtom() : vm::kNullStringAtom, boolean(bubbles), boolean(cancelable)};
    int32_t argc = 3;
    for (vm::Atom value : rest)
        values[++argc] = value;
    env->vtable()->base()->init()->invoke(argc, values);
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

vm::Atom Bodies::NativeDragEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, double localX,
                                           double localY, vm::VMObject* relatedObject, vm::VMObject* clipboard, vm::Atom allowedActions,
                                           vm::String* dropAction, int32_t controlKey, int32_t altKey, int32_t shiftKey, int32_t commandKey,
                                           vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    constructMouseEvent(self, env, type, bubbles, cancelable,
                        {core->doubleToAtom(localX), core->doubleToAtom(localY), objectOrNull(relatedObject), vm::kFalseAtom, vm::kFalseAtom,
                         vm::kFalseAtom, vm::kFalseAtom, vm::integerAtom(0), vm::kFalseAtom, vm::kFalseAtom, vm::integerAtom(0)});
    ScriptPropertyAccess event(self, env);
    const bool released = type && (type->equalsLatin1("nativeDragDrop") || type->equalsLatin1("nativeDragComplete"));
    event.setBoolean("buttonDown", !released);
    event.setObject("clipboard", clipboard);
    event.set("allowedActions", allowedActions);
    event.setString("dropAction", dropAction);
    event.setBoolean("controlKey", controlKey);
    event.setBoolean("altKey", altKey);
    event.setBoolean("shiftKey", shiftKey);
    event.setBoolean("commandKey", commandKey);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ScreenMouseEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, double screenX,
                                            double screenY, int32_t ctrlKey, int32_t altKey, int32_t shiftKey, int32_t buttonDown,
                                            int32_t commandKey, int32_t controlKey, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    constructMouseEvent(self, env, type, bubbles, cancelable,
                        {vm::integerAtom(0), vm::integerAtom(0), vm::kNullObjectAtom, boolean(ctrlKey), boolean(altKey), boolean(shiftKey),
                         boolean(buttonDown), vm::integerAtom(0), boolean(commandKey), boolean(controlKey), vm::integerAtom(0)});
    ScreenMouseEvent_set_storedScreenX(self, screenX, env);
    ScreenMouseEvent_set_storedScreenY(self, screenY, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SoftKeyboardTrigger_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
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
    vm::ClassClosure* mouse = define(ClassId::MouseEvent, {object, event});
    define(ClassId::NativeDragEvent, {object, event, mouse});
    define(ClassId::ScreenMouseEvent, {object, event, mouse});
    for (uint32_t id : {ClassId::KeyboardEvent, ClassId::FocusEvent, ClassId::TouchEvent, ClassId::ContextMenuEvent, ClassId::SoftKeyboardEvent})
        define(id, {object, event});
    define(ClassId::SoftKeyboardTrigger, {object});
    vm::ClassClosure* text = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::TextEvent);
    define(ClassId::IMEEvent, {object, event, text});
    define(ClassId::TouchEventIntent, {object});
    define(ClassId::GesturePhase, {object});
    vm::ClassClosure* gesture = define(ClassId::GestureEvent, {object, event});
    define(ClassId::TransformGestureEvent, {object, event, gesture});
    define(ClassId::PressAndTapGestureEvent, {object, event, gesture});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureInputEvents
