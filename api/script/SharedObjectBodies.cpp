// The script half of SharedObject: each operation on the stored object goes through invoke with
// its operation code; flush keeps the backup switch as it was and turns the answer into a status.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSharedObjectBodies.h"

#include "api/natives/storage/SharedObjectClass.h"
#include "api/natives/storage/SharedObjectObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureSharedObject {

namespace {

SharedObjectObject* sharedObjectOf(vm::VMObject* self)
{
    return static_cast<SharedObjectObject*>(self);
}

SharedObjectClass* sharedObjectClassOf(vm::MethodEnv* env)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    return static_cast<SharedObjectClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::SharedObject));
}

} // namespace

vm::Atom Bodies::SharedObject_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::SharedObject_static_get_preventBackup(vm::VMObject* self, vm::MethodEnv*)
{
    return static_cast<SharedObjectClass*>(self)->preventBackupImpl();
}

vm::Atom Bodies::SharedObject_static_set_preventBackup(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    static_cast<SharedObjectClass*>(self)->setPreventBackupImpl(value != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SharedObject_connect(vm::VMObject* self, vm::VMObject* myConnection, vm::String* params, vm::MethodEnv* env)
{
    vm::Atom arguments[] = {myConnection ? myConnection->toAtom() : vm::kNullObjectAtom,
                            params ? params->toAtom() : vm::kNullObjectAtom};
    const vm::Atom result = sharedObjectOf(self)->invoke(SharedObjectObject::kConnect, arguments, 2);
    if (!env->core()->atomToBoolean(result))
        env->toplevel()->throwError(vm::kClassError, 2139);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SharedObject_close(vm::VMObject* self, vm::MethodEnv*)
{
    sharedObjectOf(self)->invoke(SharedObjectObject::kClose, nullptr, 0);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::SharedObject_flush(vm::VMObject* self, int32_t minDiskSpace, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    SharedObjectClass* classObject = sharedObjectClassOf(env);
    const bool keptBackupState = classObject->preventBackupImpl();
    vm::Atom minimum = vm::integerAtom(minDiskSpace);
    const vm::Atom result = sharedObjectOf(self)->invoke(SharedObjectObject::kFlush, &minimum, 1);
    vm::String* status = SharedObjectObject::flushStatus(core, result);
    // New files take the switch as it was before the flush.
    if (status && status->equalsLatin1("flushed") && classObject->preventBackupImpl() != keptBackupState)
        classObject->setPreventBackupImpl(keptBackupState);
    if (status)
        return status;
    env->toplevel()->throwError(vm::kClassError, 2130);
}

uint32_t Bodies::SharedObject_get_size(vm::VMObject* self, vm::MethodEnv* env)
{
    const vm::Atom size = sharedObjectOf(self)->invoke(SharedObjectObject::kGetSize, nullptr, 0);
    return size == vm::kUndefinedAtom ? 0 : uint32_t(env->core()->atomToInt32(size));
}

vm::Atom Bodies::SharedObject_set_fps(vm::VMObject* self, double updatesPerSecond, vm::MethodEnv* env)
{
    vm::Atom rate = env->core()->doubleToAtom(updatesPerSecond);
    sharedObjectOf(self)->invoke(SharedObjectObject::kSetFps, &rate, 1);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SharedObject_send(vm::VMObject* self, vm::Atom* restValues, int32_t restCount, vm::MethodEnv*)
{
    sharedObjectOf(self)->invoke(SharedObjectObject::kSend, restValues, restCount);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SharedObject_clear(vm::VMObject* self, vm::MethodEnv*)
{
    sharedObjectOf(self)->invoke(SharedObjectObject::kClear, nullptr, 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SharedObject_setProperty(vm::VMObject* self, vm::String* propertyName, vm::Atom value, vm::MethodEnv* env)
{
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = env->core();
    SharedObjectObject* object = sharedObjectOf(self);
    vm::VMObject* data = object->data();
    if (!data)
        toplevel->throwTypeError(1009);
    vm::String* name = propertyName ? propertyName : core->internStringLatin1("null");
    // An equal value leaves the object clean.
    if (core->equals(toplevel->getPublicProperty(data->toAtom(), name), value) == vm::kTrueAtom)
        return vm::kUndefinedAtom;
    toplevel->setPublicProperty(data->toAtom(), name, value);
    object->setDirty(propertyName);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SharedObjectFlushStatus_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SharedObject_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* dispatcher = toplevel->playerClass(PlayerApiFixtureBlock::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::SharedObject, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::SharedObjectFlushStatus, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureSharedObject
