// The IDynamicPropertyWriter interface.

#include "BuiltinBlock.h"
#include "BuiltinIDynamicPropertyWriterBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinIDynamicPropertyWriter {

Atom Bodies::IDynamicPropertyWriter_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IDynamicPropertyWriter_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::IDynamicPropertyWriter, {});
    return kUndefinedAtom;
}

} // namespace vm::builtinIDynamicPropertyWriter
