// The HTML view classes' script half: without an HTML engine every size and scroll position of a
// loader reads 0 and neither a player nor a reader is found for embedded content.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureHtmlBodies.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureHtml {

namespace {

// HTMLSWFCapability.ERROR_INSTALLED_PLAYER_NOT_FOUND and HTMLPDFCapability.ERROR_INSTALLED_READER_NOT_FOUND.
constexpr int32_t kPlayerNotFound = 3221;
constexpr int32_t kReaderNotFound = 3201;

} // namespace

int32_t Bodies::HTMLLoader_static_get_swfCapability(vm::VMObject*, vm::MethodEnv*)
{
    return kPlayerNotFound;
}

int32_t Bodies::HTMLLoader_static_get_pdfCapability(vm::VMObject*, vm::MethodEnv*)
{
    return kReaderNotFound;
}

double Bodies::HTMLLoader_get_contentWidth(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::HTMLLoader_get_contentHeight(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::HTMLLoader_get_width(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::HTMLLoader_get_height(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::HTMLLoader_get_scrollH(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::HTMLLoader_get_scrollV(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::HTMLLoader_get_idleTimeout(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::Html_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::HTMLSWFCapability, ClassId::HTMLPDFCapability, ClassId::HTMLHistoryItem, ClassId::HTMLWindowCreateOptions,
                        ClassId::HTMLHost})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::HTMLLoader,
                                   {object, toplevel->playerClass(ClassId::EventDispatcher), toplevel->playerClass(ClassId::DisplayObject),
                                    toplevel->playerClass(ClassId::InteractiveObject),
                                    toplevel->playerClass(ClassId::DisplayObjectContainer), toplevel->playerClass(ClassId::Sprite)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureHtml
