// String: the compiled methods of the class, its class initializer with
// fromCharCode and the prototype functions. The text work is done by the
// natives (StringNatives, StringClass); the prototype functions take any
// this and convert it to a String first.

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/StringNatives.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/StringClass.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace vm::builtinMain {

namespace {

constexpr double kNoLimit = 4294967295.0;

StringClass* stringClassOf(MethodEnv* env)
{
    return static_cast<StringClass*>(env->toplevel()->getClass(kClassString));
}

// The text of this for a prototype function: null and undefined give their names.
String* textOf(MethodEnv* env, Atom self)
{
    return env->core()->atomToString(self);
}

void setProperty(VMObject* object, const char* name, Atom value)
{
    object->setAtomProperty(object->core()->internConstantString(name)->toAtom(), value);
}

String* concatAll(MethodEnv* env, String* s, const Atom* values, int32_t count)
{
    VMCore* core = env->core();
    for (int32_t i = 0; i < count; ++i)
        s = core->concatStrings(s, core->atomToString(values[i]));
    return s;
}

// split's limit: undefined and null mean none.
uint32_t limitOf(MethodEnv* env, Atom limit)
{
    if (atomIsNullOrUndefined(limit))
        return uint32_t(kNoLimit);
    return uint32_t(env->core()->atomToInt32(limit));
}

// this of the prototype's toString and valueOf: the prototype itself reads
// as the empty string, any other value that is not a String is TypeError 1004.
String* stringOrThrow(MethodEnv* env, Atom self, const char* method)
{
    VMCore* core = env->core();
    ClassClosure* stringClass = env->toplevel()->getClass(kClassString);
    if (stringClass->prototype() && self == stringClass->prototype()->toAtom())
        return core->emptyString();
    if (atomKind(self) != kStringTag || atomIsNull(self))
        env->toplevel()->throwTypeError(1004, core->internConstantString(method));
    return static_cast<String*>(atomPointer(self));
}

} // namespace

Atom Bodies::String_construct(String*, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::String_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    ClassClosure* string = self->asClassClosure();
    intptr_t length = self->traits()->getBindings()->findByName(core->internConstantString("length"));
    self->coerceAndSetSlot(TraitsBindings::idOf(length), integerAtom(1));
    setProperty(self, "fromCharCode",
                BuiltinScript::newPrototypeFunction(env, string, MethodId::String_prototype_fromCharCode));

    VMObject* prototype = string->prototype();
    if (!prototype)
        aotThrowNullPointer(env);
    static const struct {
        const char* name;
        uint32_t methodId;
    } kFunctions[] = {
        {"indexOf", MethodId::String_prototype_indexOf},
        {"lastIndexOf", MethodId::String_prototype_lastIndexOf},
        {"charAt", MethodId::String_prototype_charAt},
        {"charCodeAt", MethodId::String_prototype_charCodeAt},
        {"concat", MethodId::String_prototype_concat},
        {"localeCompare", MethodId::String_prototype_localeCompare},
        {"match", MethodId::String_prototype_match},
        {"replace", MethodId::String_prototype_replace},
        {"search", MethodId::String_prototype_search},
        {"slice", MethodId::String_prototype_slice},
        {"split", MethodId::String_prototype_split},
        {"substring", MethodId::String_prototype_substring},
        {"substr", MethodId::String_prototype_substr},
    };
    for (const auto& function : kFunctions)
        setProperty(prototype, function.name, BuiltinScript::newPrototypeFunction(env, string, function.methodId));
    Atom lower = BuiltinScript::newPrototypeFunction(env, string, MethodId::String_prototype_toLowerCase);
    setProperty(prototype, "toLocaleLowerCase", lower);
    setProperty(prototype, "toLowerCase", lower);
    Atom upper = BuiltinScript::newPrototypeFunction(env, string, MethodId::String_prototype_toUpperCase);
    setProperty(prototype, "toLocaleUpperCase", upper);
    setProperty(prototype, "toUpperCase", upper);
    setProperty(prototype, "toString",
                BuiltinScript::newPrototypeFunction(env, string, MethodId::String_prototype_toString));
    setProperty(prototype, "valueOf",
                BuiltinScript::newPrototypeFunction(env, string, MethodId::String_prototype_valueOf));
    BuiltinScript::dontEnumPrototype(env, prototype->toAtom());
    return kUndefinedAtom;
}

// --- QS3 methods ---

String* Bodies::String_QS3_concat(String* self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return concatAll(env, self, restValues, restCount);
}

VMObject* Bodies::String_QS3_match(String* self, Atom pattern, MethodEnv* env)
{
    AotFrame frame(env);
    return stringClassOf(env)->match(self, pattern);
}

String* Bodies::String_QS3_replace(String* self, Atom pattern, Atom replacement, MethodEnv* env)
{
    AotFrame frame(env);
    return stringClassOf(env)->replace(self, pattern, replacement);
}

int32_t Bodies::String_QS3_search(String* self, Atom pattern, MethodEnv* env)
{
    AotFrame frame(env);
    return stringClassOf(env)->search(self, pattern);
}

VMObject* Bodies::String_QS3_split(String* self, Atom delimiter, Atom limit, MethodEnv* env)
{
    AotFrame frame(env);
    return stringClassOf(env)->split(self, delimiter, limitOf(env, limit));
}

String* Bodies::String_QS3_toLocaleLowerCase(String* self, MethodEnv*)
{
    return StringNatives::toLowerCase(self);
}

String* Bodies::String_QS3_toLocaleUpperCase(String* self, MethodEnv*)
{
    return StringNatives::toUpperCase(self);
}

String* Bodies::String_QS3_toString(String* self, MethodEnv*)
{
    return self;
}

String* Bodies::String_QS3_valueOf(String* self, MethodEnv*)
{
    return self;
}

// --- fromCharCode of the class object and the prototype functions ---

String* Bodies::String_prototype_fromCharCode(Atom, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::fromCharCode(env->core(), restValues, restCount);
}

int32_t Bodies::String_prototype_indexOf(Atom self, String* s, double start, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::indexOf(textOf(env, self), s, start);
}

int32_t Bodies::String_prototype_lastIndexOf(Atom self, String* s, double start, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::lastIndexOf(textOf(env, self), s, start);
}

String* Bodies::String_prototype_charAt(Atom self, double index, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::charAt(textOf(env, self), index);
}

double Bodies::String_prototype_charCodeAt(Atom self, double index, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::charCodeAt(textOf(env, self), index);
}

String* Bodies::String_prototype_concat(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return concatAll(env, textOf(env, self), restValues, restCount);
}

int32_t Bodies::String_prototype_localeCompare(Atom self, Atom other, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::localeCompare(textOf(env, self), other);
}

VMObject* Bodies::String_prototype_match(Atom self, Atom pattern, MethodEnv* env)
{
    AotFrame frame(env);
    return stringClassOf(env)->match(textOf(env, self), pattern);
}

String* Bodies::String_prototype_replace(Atom self, Atom pattern, Atom replacement, MethodEnv* env)
{
    AotFrame frame(env);
    return stringClassOf(env)->replace(textOf(env, self), pattern, replacement);
}

int32_t Bodies::String_prototype_search(Atom self, Atom pattern, MethodEnv* env)
{
    AotFrame frame(env);
    return stringClassOf(env)->search(textOf(env, self), pattern);
}

String* Bodies::String_prototype_slice(Atom self, double start, double end, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::slice(textOf(env, self), start, end);
}

VMObject* Bodies::String_prototype_split(Atom self, Atom delimiter, Atom limit, MethodEnv* env)
{
    AotFrame frame(env);
    String* s = textOf(env, self);
    return stringClassOf(env)->split(s, delimiter, limitOf(env, limit));
}

String* Bodies::String_prototype_substring(Atom self, double start, double end, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::substring(textOf(env, self), start, end);
}

String* Bodies::String_prototype_substr(Atom self, double start, double length, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::substr(textOf(env, self), start, length);
}

String* Bodies::String_prototype_toLowerCase(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::toLowerCase(textOf(env, self));
}

String* Bodies::String_prototype_toUpperCase(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return StringNatives::toUpperCase(textOf(env, self));
}

String* Bodies::String_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return stringOrThrow(env, self, "String.prototype.toString");
}

String* Bodies::String_prototype_valueOf(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return stringOrThrow(env, self, "String.prototype.valueOf");
}

} // namespace vm::builtinMain
