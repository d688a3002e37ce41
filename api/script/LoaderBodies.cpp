// Loader and LoaderInfo in script: a LoaderInfo's parameters are a copy of the native arguments,
// the uncaught-error dispatchers are made on first request, script may not dispatch a LoaderInfo's
// events, and a Loader's one child is its content: the child-list methods refuse. A file promise
// is read through the stream its open gives, in chunks, at once or as the promise's events come.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureLoaderBodies.h"

#include "api/natives/loader/LoaderObject.h"
#include "api/natives/loader_info/LoaderInfoObject.h"
#include "api/script/ScriptPropertyAccess.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureLoader {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr int32_t kLoaderInfoDispatch = 2118;
constexpr int32_t kLoaderChildren = 2069;
constexpr int32_t kNullPointer = 2007;
constexpr int32_t kStreamError = 2032;
constexpr int32_t kNoStreamOpened = 2029;
// A file promise's bytes go to the loader in chunks of at most this many.
constexpr double kPromiseChunk = 200000;

// What an asynchronous file promise tells its loader, in the order the listeners are added.
struct PromiseListener {
    const char* type;
    const char* method;
};
constexpr PromiseListener kPromiseListeners[] = {{"complete", "onPromiseComplete"},
                                                 {"progress", "onPromiseProgress"},
                                                 {"socketData", "onPromiseProgress"},
                                                 {"close", "onPromiseClose"},
                                                 {"ioError", "onPromiseIOError"}};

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

vm::VMObject* constructPlayerClass(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(classId);
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
}

vm::VMObject* objectOrNull(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value)) : nullptr;
}

vm::Atom callMethod(vm::MethodEnv* env, vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::Toplevel* toplevel = env->toplevel();
    std::vector<vm::Atom> argv {object->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return toplevel->callValue(toplevel->getPublicProperty(object->toAtom(), env->core()->internConstantString(name)),
                               int32_t(arguments.size()), argv.data());
}

vm::VMObject* newByteArray(vm::MethodEnv* env)
{
    vm::ClassClosure* type = env->toplevel()->getClass(vm::kClassByteArray);
    vm::Atom argv[1] = {type->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
}

// A missing context becomes a new one, and a context without an application domain gets a new
// child of the caller's domain, on the caller's own object.
vm::VMObject* buildLoaderContext(vm::VMObject* context, vm::MethodEnv* env)
{
    if (!context)
        context = constructPlayerClass(env, ClassId::LoaderContext, {});
    ScriptPropertyAccess properties(context, env);
    if (vm::atomIsNullOrUndefined(properties.get("applicationDomain"))) {
        vm::ClassClosure* domains = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::ApplicationDomain);
        const vm::Atom current = env->toplevel()->getPublicProperty(domains->toAtom(), env->core()->internConstantString("currentDomain"));
        properties.set("applicationDomain", constructPlayerClass(env, ClassId::ApplicationDomain, {current})->toAtom());
    }
    return context;
}

// The native side gets its own shallow copy of the parameters, never the caller's object.
void cloneParams(vm::VMObject* context, vm::MethodEnv* env)
{
    if (!context)
        env->toplevel()->throwTypeError(1009);
    ScriptPropertyAccess properties(context, env);
    vm::VMObject* copy = newObject(env->toplevel());
    if (vm::VMObject* from = objectOrNull(properties.get("parameters"))) {
        for (int32_t index = from->nextNameIndex(0); index > 0; index = from->nextNameIndex(index))
            env->toplevel()->setPublicProperty(copy->toAtom(), env->core()->atomToString(from->nextName(index)), from->nextValue(index));
    }
    properties.set("parameters", copy->toAtom());
}

// The eight values the natives take from a normalised context, parameters copied.
struct ContextValues {
    bool checkPolicyFile;
    vm::VMObject* applicationDomain;
    vm::VMObject* securityDomain;
    vm::VMObject* requestedContentParent;
    vm::Atom parameters;
    double deblockingFilter;
    bool allowCodeImport;
    vm::String* imageDecodingPolicy;
};

ContextValues contextValues(LoaderObject* loader, vm::VMObject* context, vm::MethodEnv* env)
{
    const double deblocking = loader->_getJPEGLoaderContextdeblockingfilter(context->toAtom());
    ScriptPropertyAccess properties(context, env);
    if (!vm::atomIsNull(properties.get("parameters")))
        cloneParams(context, env);
    vm::VMCore* core = env->core();
    const vm::Atom policy = properties.get("imageDecodingPolicy");
    return {core->atomToBoolean(properties.get("checkPolicyFile")),
            objectOrNull(properties.get("applicationDomain")),
            objectOrNull(properties.get("securityDomain")),
            objectOrNull(properties.get("requestedContentParent")),
            properties.get("parameters"),
            deblocking,
            core->atomToBoolean(properties.get("allowCodeImport")),
            vm::atomIsNullOrUndefined(policy) ? nullptr : core->atomToString(policy)};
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

vm::Atom Bodies::Loader_load(vm::VMObject* self, vm::VMObject* request, vm::VMObject* context, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    context = buildLoaderContext(context, env);
    if (vm::atomIsNullOrUndefined(ScriptPropertyAccess(context, env).get("imageDecodingPolicy"))) {
        vm::ClassClosure* errors = env->toplevel()->getClass(vm::kClassArgumentError);
        vm::Atom argv[3] = {errors->toAtom(), env->core()->internConstantString("")->toAtom(), env->core()->intToAtom(0)};
        env->core()->throwAtom(errors->construct(2, argv));
    }
    const ContextValues values = contextValues(loaderOf(self), context, env);
    loaderOf(self)->_load(request, values.checkPolicyFile, values.applicationDomain, values.securityDomain, values.requestedContentParent,
                          values.parameters, values.deblockingFilter, values.allowCodeImport, values.imageDecodingPolicy);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_loadBytes(vm::VMObject* self, vm::VMObject* bytes, vm::VMObject* context, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    context = buildLoaderContext(context, env);
    const ContextValues values = contextValues(loaderOf(self), context, env);
    loaderOf(self)->_loadBytes(bytes, values.checkPolicyFile, values.applicationDomain, values.securityDomain,
                               values.requestedContentParent, values.parameters, values.deblockingFilter, values.allowCodeImport,
                               values.imageDecodingPolicy);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_loadFilePromise(vm::VMObject* self, vm::VMObject* promise, vm::VMObject* context, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = env->core();
    context = buildLoaderContext(context, env);
    const double deblocking = loaderOf(self)->_getJPEGLoaderContextdeblockingfilter(context->toAtom());
    if (!promise)
        toplevel->throwArgumentError(kNullPointer, core->internConstantString("promise"));
    ScriptPropertyAccess properties(context, env);
    if (!vm::atomIsNull(properties.get("parameters")))
        cloneParams(context, env);
    loaderOf(self)->_loadFilePromiseStart(core->atomToBoolean(properties.get("checkPolicyFile")),
                                          objectOrNull(properties.get("applicationDomain")),
                                          objectOrNull(properties.get("securityDomain")),
                                          objectOrNull(properties.get("requestedContentParent")), properties.get("parameters"),
                                          deblocking, core->atomToBoolean(properties.get("allowCodeImport")));
    ScriptPropertyAccess loader(self, env);
    loader.setSlot("_ba", newByteArray(env)->toAtom());
    ScriptPropertyAccess offered(promise, env);
    const bool isAsync = core->atomToBoolean(offered.get("isAsync"));
    if (isAsync) {
        const bool dispatches =
            toplevel->atomIsType(promise->toAtom(), static_cast<player::PlayerToplevel*>(toplevel)->playerClassTraits(ClassId::IEventDispatcher));
        loader.setSlot("_iED", dispatches ? promise->toAtom() : vm::kNullObjectAtom);
        if (!dispatches)
            toplevel->throwTypeError(1009);
        for (const PromiseListener& listener : kPromiseListeners)
            callMethod(env, promise, "addEventListener",
                       {core->internConstantString(listener.type)->toAtom(), loader.boundMethod(listener.method)->toAtom()});
    }
    loader.setSlot("_stream", callMethod(env, promise, "open", {}));
    if (vm::atomIsNullOrUndefined(loader.slot("_stream"))) {
        loader.call("unregisterPromiseStreamListeners");
        loaderOf(self)->_dispatchIOErrorEvent(kStreamError);
        return vm::kUndefinedAtom;
    }
    loader.setSlot("_isPromiseLoading", vm::kTrueAtom);
    if (!isAsync) {
        loader.call("promiseReadBytes");
        if (core->atomToBoolean(loader.slot("_isPromiseLoading")))
            loaderOf(self)->_promiseLoadCompleted();
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_promiseReadBytes(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    ScriptPropertyAccess loader(self, env);
    while (!vm::atomIsNullOrUndefined(loader.slot("_stream"))) {
        auto* stream = static_cast<vm::VMObject*>(vm::atomPointer(loader.slot("_stream")));
        const double available = core->atomToNumber(ScriptPropertyAccess(stream, env).get("bytesAvailable"));
        const bool loading = core->atomToBoolean(loader.slot("_isPromiseLoading"));
        const bool more = available > kPromiseChunk;
        if (!loading)
            return vm::kUndefinedAtom;
        const vm::Atom chunk = loader.slot("_ba");
        callMethod(env, stream, "readBytes", {chunk, core->intToAtom(0), core->doubleToAtom(more ? kPromiseChunk : available)});
        loaderOf(self)->_promiseLoadProgress(objectOrNull(chunk));
        if (!more)
            return vm::kUndefinedAtom;
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_onPromiseProgress(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).call("promiseReadBytes");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_onPromiseComplete(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess loader(self, env);
    loader.call("unregisterPromiseStreamListeners");
    if (env->core()->atomToBoolean(loader.slot("_isPromiseLoading"))) {
        loader.call("promiseReadBytes");
        loaderOf(self)->_promiseLoadCompleted();
    }
    loader.setSlot("_isPromiseLoading", vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_onPromiseClose(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess loader(self, env);
    loader.call("unregisterPromiseStreamListeners");
    loader.setSlot("_isPromiseLoading", vm::kFalseAtom);
    loaderOf(self)->_promiseLoadClose();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_onPromiseIOError(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess loader(self, env);
    loader.call("unregisterPromiseStreamListeners");
    loader.setSlot("_isPromiseLoading", vm::kFalseAtom);
    if (!event)
        env->toplevel()->throwTypeError(1009);
    loaderOf(self)->_dispatchIOErrorEvent(env->core()->atomToInt32(ScriptPropertyAccess(event, env).get("errorID")));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_unregisterPromiseStreamListeners(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess loader(self, env);
    vm::VMObject* promise = objectOrNull(loader.slot("_iED"));
    if (!promise)
        return vm::kUndefinedAtom;
    for (const PromiseListener& listener : kPromiseListeners)
        callMethod(env, promise, "removeEventListener",
                   {env->core()->internConstantString(listener.type)->toAtom(), loader.boundMethod(listener.method)->toAtom()});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_close(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess loader(self, env);
    if (vm::VMObject* promise = objectOrNull(loader.slot("_iED"))) {
        if (!env->core()->atomToBoolean(loader.slot("_isPromiseLoading")))
            env->toplevel()->throwError(vm::kClassIOError, kNoStreamOpened);
        loader.call("unregisterPromiseStreamListeners");
        callMethod(env, promise, "close", {});
    }
    loader.setSlot("_isPromiseLoading", vm::kFalseAtom);
    loaderOf(self)->_close();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Loader_unload(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess loader(self, env);
    loader.setSlot("_isPromiseLoading", vm::kFalseAtom);
    if (vm::VMObject* promise = objectOrNull(loader.slot("_iED"))) {
        loader.call("unregisterPromiseStreamListeners");
        callMethod(env, promise, "close", {});
    }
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
