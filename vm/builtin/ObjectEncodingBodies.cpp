// The ObjectEncoding class: its constants; the dynamic property writer is native.

#include "BuiltinBlock.h"
#include "BuiltinObjectEncodingBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"

namespace vm::builtinObjectEncoding {

Atom Bodies::ObjectEncoding_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ObjectEncoding_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Invoker::storeSlotDefaults(env, self->toAtom());
    return kUndefinedAtom;
}

Atom Bodies::ObjectEncoding_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::ObjectEncoding, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinObjectEncoding
