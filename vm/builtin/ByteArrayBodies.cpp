// CompressionAlgorithm, the two extended data interfaces and ByteArray: the compiled methods forward to
// the private natives of ByteArrayObject.

#include "BuiltinBlock.h"
#include "BuiltinByteArrayBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace vm::builtinByteArray {

Atom Bodies::CompressionAlgorithm_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::CompressionAlgorithm_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Invoker::storeSlotDefaults(env, self->toAtom());
    return kUndefinedAtom;
}

Atom Bodies::IDataInput2_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IDataOutput2_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ByteArray_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ByteArray_compress(VMObject* self, String* algorithm, MethodEnv* env)
{
    AotFrame frame(env);
    static_cast<ByteArrayObject*>(self)->_compress(algorithm);
    return kUndefinedAtom;
}

Atom Bodies::ByteArray_uncompress(VMObject* self, String* algorithm, MethodEnv* env)
{
    AotFrame frame(env);
    static_cast<ByteArrayObject*>(self)->_uncompress(algorithm);
    return kUndefinedAtom;
}

Atom Bodies::ByteArray_deflate(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    static_cast<ByteArrayObject*>(self)->_compress(env->core()->internConstantString("deflate"));
    return kUndefinedAtom;
}

Atom Bodies::ByteArray_inflate(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    static_cast<ByteArrayObject*>(self)->_uncompress(env->core()->internConstantString("deflate"));
    return kUndefinedAtom;
}

String* Bodies::ByteArray_toString(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    return static_cast<ByteArrayObject*>(self)->_toString();
}

Atom Bodies::ByteArray_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* owner = self->asClassClosure();
    BuiltinScript::setPrototypeFunction(env, owner, "toJSON", MethodId::ByteArray_prototype_toJSON);
    BuiltinScript::dontEnumPrototype(env, owner->prototype()->toAtom());
    return kUndefinedAtom;
}

Atom Bodies::ByteArray_prototype_toJSON(Atom, String*, MethodEnv* env)
{
    return env->core()->internConstantString("ByteArray")->toAtom();
}

Atom Bodies::ByteArray_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::CompressionAlgorithm, {object});
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::IDataInput2, {});
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::IDataOutput2, {});
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::ByteArray, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinByteArray
