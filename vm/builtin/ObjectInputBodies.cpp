// The ObjectInput class.

#include "BuiltinBlock.h"
#include "BuiltinObjectInputBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinObjectInput {

Atom Bodies::ObjectInput_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ObjectInput_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ObjectInput_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::ObjectInput, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinObjectInput
