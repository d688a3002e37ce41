// The push subscription options keep only the notification styles they know, in their order.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureNotificationsBodies.h"

#include "api/natives/net/ScriptCalls.h"
#include "api/script/BaseConstructor.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

namespace api::playerApiFixtureNotifications {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr const char* kStyles[] = {"alert", "sound", "badge"};

vm::TypedVectorObject* newStringVector(vm::MethodEnv* env)
{
    vm::Toplevel* toplevel = env->toplevel();
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    return vectors->newVectorOf(toplevel->getClass(vm::kClassString), 0);
}

bool isStyle(vm::VMCore* core, vm::Atom value)
{
    if (vm::atomKind(value) != vm::kStringTag || vm::atomIsNull(value))
        return false;
    vm::String* text = core->internString(core->atomToString(value));
    for (const char* style : kStyles)
        if (text == core->internConstantString(style))
            return true;
    return false;
}

} // namespace

vm::Atom Bodies::RemoteNotifierSubscribeOptions_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    return RemoteNotifierSubscribeOptions_set_notificationStyles(self, nullptr, env);
}

vm::VMObject* Bodies::RemoteNotifierSubscribeOptions_get_notificationStyles(vm::VMObject* self, vm::MethodEnv*)
{
    return ScriptCalls::objectOf(ScriptCalls::slot(self, "_styles"));
}

vm::Atom Bodies::RemoteNotifierSubscribeOptions_set_notificationStyles(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::TypedVectorObject* kept = newStringVector(env);
    if (value) {
        auto* styles = static_cast<vm::TypedVectorObject*>(value);
        for (uint32_t i = 0, count = styles->getLength(); i < count; ++i) {
            const vm::Atom style = styles->getUintProperty(i);
            if (isStyle(env->core(), style))
                kept->push(&style, 1);
        }
    }
    ScriptCalls::setSlot(self, "_styles", kept->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Notifications_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::NotificationStyle, ClassId::RemoteNotifierSubscribeOptions})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::RemoteNotifier, {object, toplevel->playerClass(ClassId::EventDispatcher)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureNotifications
