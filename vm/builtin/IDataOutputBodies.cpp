// The IDataOutput interface.

#include "BuiltinBlock.h"
#include "BuiltinIDataOutputBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinIDataOutput {

Atom Bodies::IDataOutput_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IDataOutput_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::IDataOutput, {});
    return kUndefinedAtom;
}

} // namespace vm::builtinIDataOutput
