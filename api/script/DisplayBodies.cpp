// The display classes of the fixture block: constructors and class definitions only.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplayBodies.h"

#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/types/MethodEnv.h"
#include "vm/objects/AotInterface.h"

namespace api {

using Bodies = PlayerApiFixtureDisplayBodies;

vm::Atom Bodies::DisplayObject_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DisplayObject_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeMenu_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeMenu_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Display_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(PlayerApiFixtureBlock::ClassId::EventDispatcher);
    vm::ClassClosure* displayObject = vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::DisplayObject, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::Stage, {object, dispatcher, displayObject});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::QVM1Movie, {object, dispatcher, displayObject});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::NativeMenu, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
