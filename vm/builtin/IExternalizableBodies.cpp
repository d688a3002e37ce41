// The IExternalizable interface.

#include "BuiltinBlock.h"
#include "BuiltinIExternalizableBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"

namespace vm::builtinIExternalizable {

Atom Bodies::IExternalizable_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IExternalizable_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::IExternalizable, {});
    return kUndefinedAtom;
}

} // namespace vm::builtinIExternalizable
