// The IDynamicPropertyOutput interface.

#include "BuiltinBlock.h"
#include "BuiltinIDynamicPropertyOutputBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinIDynamicPropertyOutput {

Atom Bodies::IDynamicPropertyOutput_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IDynamicPropertyOutput_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::IDynamicPropertyOutput, {});
    return kUndefinedAtom;
}

} // namespace vm::builtinIDynamicPropertyOutput
