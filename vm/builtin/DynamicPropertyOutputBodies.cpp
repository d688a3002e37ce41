// The DynamicPropertyOutput class.

#include "BuiltinBlock.h"
#include "BuiltinDynamicPropertyOutputBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinDynamicPropertyOutput {

Atom Bodies::DynamicPropertyOutput_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::DynamicPropertyOutput_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::DynamicPropertyOutput_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::DynamicPropertyOutput, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinDynamicPropertyOutput
