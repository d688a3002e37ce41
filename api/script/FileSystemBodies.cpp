// The compiled members of the file-system classes: File's constructor hands its path to the
// native half, which decides between a URL and a native path; FileStream starts as an event
// dispatcher of its own.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureFileSystemBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/storage/FileObject.h"
#include "api/script/BaseConstructor.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureFileSystem {

using ClassId = PlayerApiFixtureBlock::ClassId;

vm::Atom Bodies::File_construct(vm::VMObject* self, vm::String* path, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<FileObject*>(self)->init(path);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::File_static_get_separator(vm::VMObject*, vm::MethodEnv* env)
{
    return env->core()->internConstantString("/");
}

vm::Atom Bodies::StorageVolumeInfo_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

// This device has no volumes to enumerate.
vm::VMObject* Bodies::StorageVolumeInfo_static_get_storageVolumeInfo(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

int32_t Bodies::StorageVolumeInfo_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::StorageVolumeInfo_getStorageVolumes(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::FileMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FileStream_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FileSystem_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::ClassClosure* fileReference = toplevel->playerClass(ClassId::FileReference);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::File, {object, dispatcher, fileReference});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::FileMode, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::FileStream, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StorageVolume, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StorageVolumeInfo, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureFileSystem
