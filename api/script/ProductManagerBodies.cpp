// The product manager's script half: the names of a download are checked (letters, digits, '-'
// and '_') and joined into its path before the device declines it.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureProductManagerBodies.h"

#include "api/natives/net/ScriptCalls.h"
#include "api/script/BaseConstructor.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <cstring>

namespace api::playerApiFixtureProductManager {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr int32_t kNullReference = 1009;
constexpr char kNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-_";

vm::String* stringOrNull(vm::VMCore* core, vm::Atom value)
{
    return vm::atomIsNullOrUndefined(value) ? nullptr : core->atomToString(value);
}

} // namespace

vm::Atom Bodies::ProductManager_construct(vm::VMObject* self, vm::String*, int32_t flag, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    ScriptCalls::setSlot(self, "_flag", flag ? vm::kTrueAtom : vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

int32_t Bodies::ProductManager_static_get_isAllowed(vm::VMObject*, vm::MethodEnv*)
{
    return 1;
}

vm::String* Bodies::ProductManager_validate(vm::VMObject*, vm::String* name, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    if (!name)
        toplevel->throwTypeError(kNullReference);
    for (int32_t i = 0; i < name->length(); ++i) {
        const uint32_t unit = name->charAt(i);
        if (unit == 0 || unit > 0x7F || !std::strchr(kNameCharacters, int(unit))) {
            vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassArgumentError);
            vm::Atom argv[3] = {errorClass->toAtom(), env->core()->emptyString()->toAtom(), env->core()->intToAtom(0)};
            vm::aotThrow(&frame, errorClass->construct(2, argv));
        }
    }
    return name;
}

int32_t Bodies::ProductManager_download(vm::VMObject* self, vm::String* caption, vm::String* fileName, vm::VMObject* pathElements,
                                        vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    vm::String* path = nullptr;
    if (fileName) {
        path = core->emptyString();
        if (pathElements) {
            for (uint32_t i = 0, count = pathElements->getLengthProperty(); i < count; ++i) {
                vm::String* element = ProductManager_validate(self, stringOrNull(core, pathElements->getUintProperty(i)), env);
                path = core->concatStrings(core->concatStrings(path, element), core->internConstantString("/"));
            }
        }
        path = core->concatStrings(path, ProductManager_validate(self, fileName, env));
    }
    return ProductManager_doDownload(self, caption, path, env);
}

vm::Atom Bodies::ProductManager_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::ProductManager,
                                   {vm::BuiltinScript::objectClass(env), toplevel->playerClass(ClassId::EventDispatcher)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureProductManager
