// The ObjectOutput class.

#include "BuiltinBlock.h"
#include "BuiltinObjectOutputBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinObjectOutput {

Atom Bodies::ObjectOutput_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ObjectOutput_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ObjectOutput_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::ObjectOutput, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinObjectOutput
