// Loader and LoaderInfo in script: a LoaderInfo's parameters are a copy of the native arguments,
// the uncaught-error dispatchers are made on first request, script may not dispatch a LoaderInfo's
// events, and a Loader's one child is its content: the child-list methods refuse.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureLoaderBodies.h"

#include "api/natives/loader/LoaderObject.h"
#include "api/natives/loader_info/LoaderInfoObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <functional>

namespace api::playerApiFixtureLoader {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr int32_t kLoaderInfoDispatch = 2118;
constexpr int32_t kLoaderChildren = 2069;

vm::VMObject* newObject(vm::Toplevel* toplevel)
{
    vm::ClassClosure* objects = toplevel->objectClass();
    vm::Atom argv[1] = {objects->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(objects->construct(0, argv)));
}

// The uncaught-error dispatcher a getter hands out, made on first request.
vm::VMObject* uncaughtErrorEventsOf(vm::VMObject* held, vm::MethodEnv* env, const std::function<void(vm::VMObject*)>& keep)
{
    if (held)
        return held;
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::UncaughtErrorEvents);
    vm::Atom argv[1] = {type->toAtom()};
    auto* events = static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
    keep(events);
    return events;
}

LoaderObject* loaderOf(vm::VMObject* self)
{
    return static_cast<LoaderObject*>(self);
}

[[noreturn]] void refuseChildren(vm::MethodEnv* env)
{
    env->toplevel()->throwError(vm::kClassIllegalOperationError, kLoaderChildren);
}

} // namespace

vm::Atom Bodies::LoaderInfo_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LoaderInfo_get_parameters(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMObject* copy = newObject(toplevel);
    const vm::Atom args = static_cast<LoaderInfoObject*>(self)->_getArgs();
    if (vm::atomKind(args) != vm::kObjectTag || vm::atomIsNull(args))
        return copy->toAtom();
    auto* from = static_cast<vm::VMObject*>(vm::atomPointer(args));
    for (int32_t index = from->nextNameIndex(0); index > 0; index = from->nextNameIndex(index))
        toplevel->setPublicProperty(copy->toAtom(), env->core()->atomToString(from->nextName(index)), from->nextValue(index));
    return copy->toAtom();
}

vm::VMObject* Bodies::LoaderInfo_get_uncaughtErrorEvents(vm::VMObject* self, vm::MethodEnv* env)
{
    auto* info = static_cast<LoaderInfoObject*>(self);
    return uncaughtErrorEventsOf(info->_getUncaughtErrorEvents(), env, [info](vm::VMObject* made) { info->_setUncaughtErrorEvents(made); });
}

int32_t Bodies::LoaderInfo_dispatchEvent(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    env->toplevel()->throwError(vm::kClassIllegalOperationError, kLoaderInfoDispatch);
}

vm::Atom Bodies::Loader_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    loaderOf(self)->ctor();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_loadBytes(vm::VMObject* self, vm::VMObject* bytes, vm::Atom, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    loaderOf(self)->_loadBytes(bytes);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_close(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    loaderOf(self)->_close();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_unload(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    loaderOf(self)->_unload(false, false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_unloadAndStop(vm::VMObject* self, int32_t gc, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    loaderOf(self)->_unload(true, gc != 0);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::Loader_get_uncaughtErrorEvents(vm::VMObject* self, vm::MethodEnv* env)
{
    LoaderObject* loader = loaderOf(self);
    return uncaughtErrorEventsOf(loader->_getUncaughtErrorEvents(), env, [loader](vm::VMObject* made) { loader->_setUncaughtErrorEvents(made); });
}

vm::VMObject* Bodies::Loader_addChild(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    refuseChildren(env);
}

vm::VMObject* Bodies::Loader_addChildAt(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    refuseChildren(env);
}

vm::VMObject* Bodies::Loader_removeChild(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    refuseChildren(env);
}

vm::VMObject* Bodies::Loader_removeChildAt(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    refuseChildren(env);
}

vm::Atom Bodies::Loader_setChildIndex(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    refuseChildren(env);
}

vm::Atom Bodies::Loader_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::LoaderInfo, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Loader,
                                   {object, dispatcher, toplevel->playerClass(ClassId::DisplayObject),
                                    toplevel->playerClass(ClassId::InteractiveObject), toplevel->playerClass(ClassId::DisplayObjectContainer)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureLoader
