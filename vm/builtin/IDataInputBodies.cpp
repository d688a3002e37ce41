// The IDataInput interface.

#include "BuiltinBlock.h"
#include "BuiltinIDataInputBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinIDataInput {

Atom Bodies::IDataInput_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IDataInput_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::IDataInput, {});
    return kUndefinedAtom;
}

} // namespace vm::builtinIDataInput
