// The application object and the clipboard: constructors and class definitions only.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDesktopBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace api {

using Bodies = PlayerApiFixtureDesktopBodies;

vm::Atom Bodies::NativeApplication_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeApplication_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Clipboard_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Clipboard_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Desktop_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::NativeApplication, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::Clipboard, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
