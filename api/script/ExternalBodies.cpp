// The package function zqcommand forwards to the class's native; the other members are natives.
// ExtensionContext checks its arguments and disposed state in script and leaves the rest to its
// natives.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureExternalBodies.h"

#include "api/natives/external/ExtensionContextClass.h"
#include "api/natives/external/ExtensionContextObject.h"
#include "api/natives/external/ZQCommandClass.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureExternal {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kContextDisposed = 3501;

player::PlayerToplevel* toplevelOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

ExtensionContextClass* extensionContextClass(vm::MethodEnv* env)
{
    return static_cast<ExtensionContextClass*>(toplevelOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::ExtensionContext));
}

ExtensionContextObject* liveContext(vm::VMObject* self, vm::MethodEnv* env)
{
    auto* context = static_cast<ExtensionContextObject*>(self);
    if (context->_disposed())
        env->toplevel()->throwError(vm::kClassIllegalOperationError, kContextDisposed);
    return context;
}

// The class File where the program has it; looked up by name so that a program without it still
// answers the folder's path.
vm::ClassClosure* fileClass(player::PlayerToplevel* toplevel)
{
    vm::VMCore* core = toplevel->core();
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom found =
            toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internStringLatin1("skellan.filesystem.File"));
        region.leave();
        auto* object = vm::atomKind(found) == vm::kObjectTag && !vm::atomIsNull(found)
                           ? static_cast<vm::VMObject*>(vm::atomPointer(found)) : nullptr;
        return object ? object->asClassClosure() : nullptr;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        return nullptr;
    }
}

} // namespace

vm::Atom Bodies::ZQCommand_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::skellan_system_zqcommand(vm::VMObject*, vm::String* command, vm::String* args, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    static_cast<ZQCommandClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ZQCommand))->_zqcommand(command, args);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ExternalInterface_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ExtensionContext_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<ExtensionContextObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ExtensionContext_static_createExtensionContext(vm::VMObject*, vm::String* extensionID,
                                                                     vm::String* contextType, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!extensionID)
        env->toplevel()->throwArgumentError(kInvalidParameter);
    return extensionContextClass(env)->_createExtensionContext(extensionID, contextType);
}

vm::Atom Bodies::ExtensionContext_static_getExtensionDirectory(vm::VMObject*, vm::String* extensionID, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::String* path = extensionContextClass(env)->_getExtensionDirectory(extensionID);
    vm::ClassClosure* file = fileClass(toplevelOf(env));
    if (!file)
        return path->toAtom();
    vm::Atom argv[2] = {file->toAtom(), path->toAtom()};
    return file->construct(1, argv);
}

vm::Atom Bodies::ExtensionContext_call(vm::VMObject* self, vm::String* functionName, vm::Atom* restValues,
                                       int32_t restCount, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return static_cast<ExtensionContextObject*>(self)->_call(functionName,
                                                             vm::aotCreateRestArray(env, restValues, restCount));
}

vm::Atom Bodies::ExtensionContext_get_quillScriptData(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return liveContext(self, env)->getQuillScriptData();
}

vm::Atom Bodies::ExtensionContext_set_quillScriptData(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    liveContext(self, env)->setQuillScriptData(value);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::External_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {PlayerApiFixtureBlock::ClassId::ZQCommand, PlayerApiFixtureBlock::ClassId::ExternalInterface})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* dispatcher = toplevelOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::ExtensionContext, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureExternal
