// Security domains, System and Trace: constructors and class definitions only.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSystemPackageBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace api {

using Bodies = PlayerApiFixtureSystemPackageBodies;

vm::Atom Bodies::SecurityDomain_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityDomain_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::System_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::System_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Trace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Trace_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SystemPackage_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::SecurityDomain, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::System, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::Trace, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
