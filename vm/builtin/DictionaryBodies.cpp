// Dictionary: the constructor hands its argument to the native init; the prototype answers toJSON.

#include "BuiltinBlock.h"
#include "BuiltinDictionaryBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DictionaryObject.h"
#include "vm/types/MethodEnv.h"

namespace vm::builtinDictionary {

Atom Bodies::Dictionary_construct(VMObject* self, int32_t weakKeys, MethodEnv* env)
{
    AotFrame frame(env);
    static_cast<DictionaryObject*>(self)->init(weakKeys != 0);
    return kUndefinedAtom;
}

Atom Bodies::Dictionary_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* owner = self->asClassClosure();
    BuiltinScript::setPrototypeFunction(env, owner, "toJSON", MethodId::Dictionary_prototype_toJSON);
    BuiltinScript::dontEnumPrototype(env, owner->prototype()->toAtom());
    return kUndefinedAtom;
}

Atom Bodies::Dictionary_prototype_toJSON(Atom, String*, MethodEnv* env)
{
    return env->core()->internConstantString("Dictionary")->toAtom();
}

Atom Bodies::Dictionary_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::Dictionary, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinDictionary
