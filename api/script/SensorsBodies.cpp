// The sensors: their constructors run the dispatcher's without a delegate; the rest is native.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSensorsBodies.h"

#include "api/script/BaseConstructor.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureSensors {

using ClassId = PlayerApiFixtureBlock::ClassId;

vm::Atom Bodies::Accelerometer_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Geolocation_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Sensors_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    for (uint32_t id : {ClassId::Accelerometer, ClassId::Geolocation})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureSensors
