// Array: the constructor, the class constants, the QS3 methods that forward to
// the class statics (ArrayClass, ArrayStatics) and the prototype functions,
// which take any this and work on it generically.

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace vm::builtinMain {

namespace {

using MethodId = BuiltinMainBodies::MethodId;

constexpr int32_t kNotPositiveInteger = 1005;
constexpr int32_t kInvalidArrayLength = 2108;

ArrayClass* arrayClassOf(MethodEnv* env)
{
    return static_cast<ArrayClass*>(env->toplevel()->getClass(kClassArray));
}

Atom atomOf(VMObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}

ArrayObject* restArray(MethodEnv* env, Atom* values, int32_t count)
{
    return aotCreateRestArray(env, values, count);
}

// The value coerced to Array: TypeError 1034 for anything else, null passes.
VMObject* asArray(MethodEnv* env, Atom value)
{
    return objectOrNull(aotCoerce(env->toplevel(), value, arrayClassOf(env)->instanceTraits()));
}

String* name(MethodEnv* env, const char* text)
{
    return env->core()->internConstantString(text);
}

uint32_t lengthOf(AotFrame& frame, MethodEnv* env, Atom o)
{
    return aotToUint32(&frame, env->toplevel()->getPublicProperty(o, name(env, "length")));
}

void setLengthOf(MethodEnv* env, Atom o, uint32_t length)
{
    env->toplevel()->setPublicProperty(o, name(env, "length"), env->core()->uintToAtom(length));
}

void setConstant(VMObject* classObject, const char* constant, Atom value)
{
    VMCore* core = classObject->core();
    String* key = core->internConstantString(constant);
    classObject->coerceAndSetSlot(TraitsBindings::idOf(classObject->traits()->getBindings()->findByName(key)), value);
}

// Elements that are null or undefined add nothing but keep their separators.
String* joinElements(AotFrame& frame, MethodEnv* env, Atom o, String* separator)
{
    VMCore* core = env->core();
    String* out = core->emptyString();
    if (atomIsNullOrUndefined(o))
        env->toplevel()->throwNullOrUndefined(o);
    uint32_t n = lengthOf(frame, env, o);
    for (uint32_t i = 0; i < n; ++i) {
        Atom x = aotGetUintProperty(&frame, i, o);
        if (!atomIsNullOrUndefined(x))
            out = core->atomToString(aotAdd(&frame, out->toAtom(), x));
        if (double(i) + 1 < double(n))
            out = core->concatStrings(out, separator);
    }
    return out;
}

} // namespace

// --- construction and the class ---

Atom Bodies::Array_construct(VMObject* self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    ArrayObject* array = static_cast<ArrayObject*>(self);
    if (restCount == 1 && (atomKind(restValues[0]) == kIntegerTag || atomKind(restValues[0]) == kDoubleTag)) {
        double d = aotToNumber(&frame, restValues[0]);
        uint32_t u = aotTruncateToUint32(d);
        if (double(u) != d)
            env->toplevel()->throwError(kClassRangeError, kNotPositiveInteger, core->doubleToString(d));
        array->setLength(u);
        return kUndefinedAtom;
    }
    array->setLength(uint32_t(restCount));
    for (int32_t i = 0; i < restCount; ++i)
        array->setUintProperty(uint32_t(i), restValues[i]);
    return kUndefinedAtom;
}

Atom Bodies::Array_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    static const char* const kOptions[] = {"CASEINSENSITIVE", "DESCENDING", "UNIQUESORT", "RETURNINDEXEDARRAY",
                                           "NUMERIC"};
    for (uint32_t bit = 0; bit < 5; ++bit)
        setConstant(self, kOptions[bit], core->uintToAtom(1u << bit));
    setConstant(self, "length", integerAtom(1));
    ClassClosure* array = self->asClassClosure();
    if (!array->prototype())
        aotThrowNullPointer(env);
    static const struct {
        const char* name;
        uint32_t method;
    } kFunctions[] = {
        {"join", MethodId::Array_prototype_join},
        {"pop", MethodId::Array_prototype_pop},
        {"toString", MethodId::Array_prototype_toString},
        {"toLocaleString", MethodId::Array_prototype_toLocaleString},
        {"push", MethodId::Array_prototype_push},
        {"reverse", MethodId::Array_prototype_reverse},
        {"concat", MethodId::Array_prototype_concat},
        {"shift", MethodId::Array_prototype_shift},
        {"slice", MethodId::Array_prototype_slice},
        {"unshift", MethodId::Array_prototype_unshift},
        {"splice", MethodId::Array_prototype_splice},
        {"sort", MethodId::Array_prototype_sort},
        {"sortOn", MethodId::Array_prototype_sortOn},
        {"indexOf", MethodId::Array_prototype_indexOf},
        {"lastIndexOf", MethodId::Array_prototype_lastIndexOf},
        {"every", MethodId::Array_prototype_every},
        {"filter", MethodId::Array_prototype_filter},
        {"forEach", MethodId::Array_prototype_forEach},
        {"map", MethodId::Array_prototype_map},
        {"some", MethodId::Array_prototype_some},
    };
    for (const auto& f : kFunctions) {
        Atom function = BuiltinScript::newPrototypeFunction(env, array, f.method);
        BuiltinScript::setPrototypeValue(array, f.name, function);
        if (f.method == MethodId::Array_prototype_push)
            static_cast<ArrayClass*>(array)->setPrototypePush(static_cast<VMObject*>(atomPointer(function)));
    }
    BuiltinScript::dontEnumPrototype(env, array->prototype()->toAtom());
    return kUndefinedAtom;
}

String* Bodies::Array_static__join(VMObject*, Atom o, Atom sep, MethodEnv* env)
{
    AotFrame frame(env);
    String* separator = sep == kUndefinedAtom ? name(env, ",") : env->core()->atomToString(sep);
    return joinElements(frame, env, o, separator);
}

// A length that is not a uint is refused only under the compatibility switch; otherwise the given fallback is used.
Atom Bodies::Array_method_set_length(VMObject* self, Atom value, uint32_t newLength, MethodEnv* env)
{
    AotFrame frame(env);
    Toplevel* toplevel = env->toplevel();
    if (aotIsType(&frame, value, toplevel->uintClass()->instanceTraits()))
        newLength = aotToUint32(&frame, value);
    else if (toplevel->bugzilla(661330))
        toplevel->throwError(kClassRangeError, kInvalidArrayLength, env->core()->atomToString(value));
    setLengthOf(env, self->toAtom(), newLength);
    return kUndefinedAtom;
}

// --- QS3 methods ---

String* Bodies::Array_QS3_join(VMObject* self, Atom sep, MethodEnv* env)
{
    return Array_static__join(nullptr, self->toAtom(), sep, env);
}

VMObject* Bodies::Array_QS3_reverse(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    return asArray(env, arrayClassOf(env)->reverse(self->toAtom()));
}

VMObject* Bodies::Array_QS3_concat(VMObject* self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->concat(self->toAtom(), restArray(env, restValues, restCount));
}

Atom Bodies::Array_QS3_shift(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->shift(self->toAtom());
}

VMObject* Bodies::Array_QS3_slice(VMObject* self, Atom A, Atom B, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->slice(self->toAtom(), aotToNumber(&frame, A), aotToNumber(&frame, B));
}

Atom Bodies::Array_QS3_splice(VMObject* self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    if (restCount == 0)
        return kUndefinedAtom;
    return arrayClassOf(env)->splice(self->toAtom(), restArray(env, restValues, restCount));
}

Atom Bodies::Array_QS3_sort(VMObject* self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->sort(self->toAtom(), restArray(env, restValues, restCount));
}

Atom Bodies::Array_QS3_sortOn(VMObject* self, Atom names, Atom options, Atom*, int32_t, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->sortOn(self->toAtom(), names, options);
}

int32_t Bodies::Array_QS3_indexOf(VMObject* self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->indexOf(self->toAtom(), searchElement, aotToInt32(&frame, fromIndex));
}

int32_t Bodies::Array_QS3_lastIndexOf(VMObject* self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->lastIndexOf(self->toAtom(), searchElement, aotToInt32(&frame, fromIndex));
}

int32_t Bodies::Array_QS3_every(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->every(self->toAtom(), callback, thisObject);
}

VMObject* Bodies::Array_QS3_filter(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->filter(self->toAtom(), callback, thisObject);
}

Atom Bodies::Array_QS3_forEach(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    arrayClassOf(env)->forEach(self->toAtom(), callback, thisObject);
    return kUndefinedAtom;
}

VMObject* Bodies::Array_QS3_map(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->map(self->toAtom(), callback, thisObject);
}

int32_t Bodies::Array_QS3_some(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->some(self->toAtom(), callback, thisObject);
}

// --- prototype functions: any this ---

String* Bodies::Array_prototype_join(Atom self, Atom sep, MethodEnv* env)
{
    return Array_static__join(nullptr, self, sep, env);
}

Atom Bodies::Array_prototype_pop(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->pop(self);
}

String* Bodies::Array_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return joinElements(frame, env, atomOf(asArray(env, self)), name(env, ","));
}

String* Bodies::Array_prototype_toLocaleString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    VMObject* array = asArray(env, self);
    if (!array)
        aotThrowNullPointer(env);
    String* out = core->emptyString();
    uint32_t n = array->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i) {
        Atom x = array->getUintProperty(i);
        if (!atomIsNullOrUndefined(x)) {
            Atom argv[1] = {x};
            Atom text = env->toplevel()->callValue(env->toplevel()->getPublicProperty(x, name(env, "toLocaleString")),
                                                   0, argv);
            out = core->atomToString(aotAdd(&frame, out->toAtom(), text));
        }
        if (double(i) + 1 < double(n))
            out = core->concatStrings(out, name(env, ","));
    }
    return out;
}

uint32_t Bodies::Array_prototype_push(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    // An Array of the class itself with no holes up to its length: the generic writes would append to
    // its dense run one by one, which its own push does in bulk.
    VMObject* object = objectOrNull(self);
    ArrayObject* array = object ? object->asArray() : nullptr;
    if (array && array->isExactArray() && array->isDenseToLength())
        return array->push(restValues, uint32_t(restCount));
    uint32_t n = lengthOf(frame, env, self);
    for (int32_t i = 0; i < restCount; ++i)
        aotSetUintProperty(&frame, n + uint32_t(i), self, restValues[i]);
    setLengthOf(env, self, n + uint32_t(restCount));
    return n + uint32_t(restCount);
}

Atom Bodies::Array_prototype_reverse(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->reverse(self);
}

VMObject* Bodies::Array_prototype_concat(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->concat(self, restArray(env, restValues, restCount));
}

Atom Bodies::Array_prototype_shift(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->shift(self);
}

VMObject* Bodies::Array_prototype_slice(Atom self, Atom A, Atom B, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->slice(self, aotToNumber(&frame, A), aotToNumber(&frame, B));
}

// Moves from the highest index down so that nothing is overwritten before it has moved; an absent source
// leaves its destination deleted.
uint32_t Bodies::Array_prototype_unshift(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    ArrayClass* arrayClass = arrayClassOf(env);
    if (ArrayObject::fromAtom(self))
        return arrayClass->unshift(self, restArray(env, restValues, restCount));
    uint32_t len = lengthOf(frame, env, self);
    uint32_t argc = uint32_t(restCount);
    VMObject* object = objectOrNull(self);
    for (uint32_t k = len; k > 0; --k) {
        uint32_t from = k - 1;
        uint32_t to = from + argc;
        bool present = object ? object->hasUintProperty(from)
                              : aotIn(&frame, env->core()->uintToAtom(from), self) == kTrueAtom;
        if (present)
            aotSetUintProperty(&frame, to, self, aotGetUintProperty(&frame, from, self));
        else if (object)
            object->delUintProperty(to);
    }
    for (uint32_t j = 0; j < argc; ++j)
        aotSetUintProperty(&frame, j, self, restValues[j]);
    setLengthOf(env, self, len + argc);
    return len + argc;
}

Atom Bodies::Array_prototype_splice(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    if (restCount == 0)
        return kUndefinedAtom;
    return arrayClassOf(env)->splice(self, restArray(env, restValues, restCount));
}

Atom Bodies::Array_prototype_sort(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->sort(self, restArray(env, restValues, restCount));
}

Atom Bodies::Array_prototype_sortOn(Atom self, Atom names, Atom options, Atom*, int32_t, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->sortOn(self, names, options);
}

int32_t Bodies::Array_prototype_indexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->indexOf(self, searchElement, aotToInt32(&frame, fromIndex));
}

int32_t Bodies::Array_prototype_lastIndexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->lastIndexOf(self, searchElement, aotToInt32(&frame, fromIndex));
}

int32_t Bodies::Array_prototype_every(Atom self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->every(self, callback, thisObject);
}

VMObject* Bodies::Array_prototype_filter(Atom self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->filter(self, callback, thisObject);
}

Atom Bodies::Array_prototype_forEach(Atom self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    arrayClassOf(env)->forEach(self, callback, thisObject);
    return kUndefinedAtom;
}

VMObject* Bodies::Array_prototype_map(Atom self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->map(self, callback, thisObject);
}

int32_t Bodies::Array_prototype_some(Atom self, VMObject* callback, Atom thisObject, MethodEnv* env)
{
    AotFrame frame(env);
    return arrayClassOf(env)->some(self, callback, thisObject);
}

} // namespace vm::builtinMain
