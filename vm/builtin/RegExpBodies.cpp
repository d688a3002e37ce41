// RegExp: test and the prototype functions over the native regular
// expression; matching, the flags and lastIndex are native.

#include "BuiltinBlock.h"
#include "BuiltinRegExpBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/RegExpObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <string>

namespace vm::builtinRegExp {

namespace {

// this of a prototype function as a RegExp: TypeError 1034 for any other value.
RegExpObject* regExpOrThrow(MethodEnv* env, Atom self)
{
    RegExpObject* regExp = RegExpObject::fromAtom(self);
    if (!regExp) {
        VMCore* core = env->core();
        env->toplevel()->throwTypeError(1034, core->formatAtom(self), core->internConstantString("RegExp"));
    }
    return regExp;
}

} // namespace

Atom Bodies::RegExp_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::RegExp, {BuiltinScript::objectClass(env)});
    return kUndefinedAtom;
}

Atom Bodies::RegExp_construct(VMObject*, Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::RegExp_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    intptr_t length = self->traits()->getBindings()->findByName(core->internConstantString("length"));
    self->coerceAndSetSlot(TraitsBindings::idOf(length), integerAtom(1));
    ClassClosure* regExp = self->asClassClosure();
    if (!regExp->prototype())
        aotThrowNullPointer(env);
    BuiltinScript::setPrototypeFunction(env, regExp, "toString", MethodId::RegExp_prototype_toString);
    BuiltinScript::setPrototypeFunction(env, regExp, "exec", MethodId::RegExp_prototype_exec);
    BuiltinScript::setPrototypeFunction(env, regExp, "test", MethodId::RegExp_prototype_test);
    BuiltinScript::dontEnumPrototype(env, regExp->prototype()->toAtom());
    return kUndefinedAtom;
}

int32_t Bodies::RegExp_QS3_test(VMObject* self, String* s, MethodEnv* env)
{
    AotFrame frame(env);
    return !atomIsNullOrUndefined(static_cast<RegExpObject*>(self)->exec(s));
}

String* Bodies::RegExp_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    RegExpObject* regExp = regExpOrThrow(env, self);
    VMCore* core = env->core();
    std::string closing = "/";
    if (regExp->global())
        closing += 'g';
    if (regExp->ignoreCase())
        closing += 'i';
    if (regExp->multiline())
        closing += 'm';
    if (regExp->dotall())
        closing += 's';
    if (regExp->extended())
        closing += 'x';
    String* text = core->concatStrings(core->oneCharString('/'), regExp->source());
    return core->concatStrings(text, core->newStringLatin1(closing.c_str()));
}

Atom Bodies::RegExp_prototype_exec(Atom self, Atom s, MethodEnv* env)
{
    AotFrame frame(env);
    RegExpObject* regExp = regExpOrThrow(env, self);
    return regExp->exec(env->core()->atomToString(s));
}

int32_t Bodies::RegExp_prototype_test(Atom self, Atom s, MethodEnv* env)
{
    AotFrame frame(env);
    RegExpObject* regExp = regExpOrThrow(env, self);
    return RegExp_QS3_test(regExp, env->core()->atomToString(s), env);
}

} // namespace vm::builtinRegExp
