// EncryptedLocalStore's script half: names and data are checked before any native runs, and the
// natives' result codes become the errors of the class, in the order the codes are tested.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureEncryptedLocalStoreBodies.h"

#include "api/natives/storage/EncryptedLocalStoreClass.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureEncryptedLocalStore {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr int32_t kNullArgument = 2007;
constexpr int32_t kEmptyString = 2085;

EncryptedLocalStoreClass* storeClass(vm::VMObject* self)
{
    return static_cast<EncryptedLocalStoreClass*>(self);
}

[[noreturn]] void throwWithMessage(vm::MethodEnv* env, int32_t classId, const char* message)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* errorClass = env->toplevel()->getClass(classId);
    vm::Atom argv[3] = {errorClass->toAtom(), env->core()->internConstantString(message)->toAtom(), env->core()->intToAtom(0)};
    vm::aotThrow(&frame, errorClass->construct(2, argv));
}

} // namespace

vm::Atom Bodies::EncryptedLocalStore_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::EncryptedLocalStore_static_checkName(vm::VMObject*, vm::String* name, vm::MethodEnv* env)
{
    if (!name)
        env->toplevel()->throwArgumentError(kNullArgument, env->core()->internConstantString("name"));
    if (name->length() == 0)
        env->toplevel()->throwArgumentError(kEmptyString, env->core()->internConstantString("name"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::EncryptedLocalStore_static_processErrorCode(vm::VMObject*, uint32_t code, vm::MethodEnv* env)
{
    switch (code) {
    case 0:
        return vm::kUndefinedAtom;
    case 3:
        throwWithMessage(env, vm::kClassMemoryError, "EncryptedLocalStore is out of memory");
    case 4:
        throwWithMessage(env, vm::kClassIllegalOperationError, "");
    case 5:
        throwWithMessage(env, vm::kClassError, "EncryptedLocalStore may not use publisher IDs passed in from VTL");
    case 1:
        throwWithMessage(env, vm::kClassIOError, "EncryptedLocalStore database access error");
    case 2:
        throwWithMessage(env, vm::kClassIOError, "EncryptedLocalStore internal error");
    case 8:
        throwWithMessage(env, vm::kClassIOError, "EncryptedLocalStore is not supported on the current platform");
    case 9:
        throwWithMessage(env, vm::kClassIOError, "EncryptedLocalStore version mismatch");
    case 6:
        throwWithMessage(env, vm::kClassIllegalOperationError, "An error was encountered while computing the application's digest.");
    case 7:
        throwWithMessage(env, vm::kClassIllegalOperationError, "The EncryptedLocalStore item belongs to an app with a different digest.");
    default:
        throwWithMessage(env, vm::kClassError, "general internal error");
    }
}

vm::Atom Bodies::EncryptedLocalStore_static_setItem(vm::VMObject* self, vm::String* name, vm::VMObject* data, int32_t stronglyBound,
                                                    vm::MethodEnv* env)
{
    EncryptedLocalStore_static_checkName(self, name, env);
    if (!data)
        env->toplevel()->throwArgumentError(kNullArgument, env->core()->internConstantString("data"));
    const int32_t code = storeClass(self)->setItemNative(name, data, stronglyBound != 0);
    return EncryptedLocalStore_static_processErrorCode(self, uint32_t(code), env);
}

vm::VMObject* Bodies::EncryptedLocalStore_static_getItem(vm::VMObject* self, vm::String* name, vm::MethodEnv* env)
{
    EncryptedLocalStore_static_checkName(self, name, env);
    vm::ByteArrayObject* array = static_cast<vm::ByteArrayClass*>(env->toplevel()->getClass(vm::kClassByteArray))->newByteArray();
    const int32_t code = storeClass(self)->getItemNative(name, array);
    EncryptedLocalStore_static_processErrorCode(self, uint32_t(code), env);
    return array->bytes().length() != 0 ? array : nullptr;
}

vm::Atom Bodies::EncryptedLocalStore_static_removeItem(vm::VMObject* self, vm::String* name, vm::MethodEnv* env)
{
    EncryptedLocalStore_static_checkName(self, name, env);
    return EncryptedLocalStore_static_processErrorCode(self, uint32_t(storeClass(self)->removeItemNative(name)), env);
}

vm::Atom Bodies::EncryptedLocalStore_static_reset(vm::VMObject* self, vm::MethodEnv* env)
{
    return EncryptedLocalStore_static_processErrorCode(self, uint32_t(storeClass(self)->resetNative()), env);
}

vm::Atom Bodies::EncryptedLocalStore_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::EncryptedLocalStore, {vm::BuiltinScript::objectClass(env)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureEncryptedLocalStore
