// Vector and its four specialisations. The specialisations share one set of
// bodies, parameterised by the class (its id in the block) and the element
// type; the element storage and the length-changing operations are natives of
// the vector objects and classes (TypedVectorObject, TypedVectorClass).

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/ObjectVectorObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/UIntVectorObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <limits>

namespace vm::builtinMain {

namespace {

using ClassId = BuiltinBlock::ClassId;
using MethodId = BuiltinMainBodies::MethodId;

constexpr int32_t kFixedLength = 1126;
constexpr double kMaxIndex = 2147483647.0;

TypedVectorClass* vectorClass(MethodEnv* env, uint32_t classId)
{
    return static_cast<TypedVectorClass*>(env->toplevel()->getClass(int32_t(classId)));
}

// castToThisType: null and undefined pass as null, anything that is not an instance is TypeError 1034.
TypedVectorObject* castTo(MethodEnv* env, uint32_t classId, Atom value)
{
    Atom coerced = aotCoerce(env->toplevel(), value, vectorClass(env, classId)->instanceTraits());
    return static_cast<TypedVectorObject*>(objectOrNull(coerced));
}

TypedVectorObject* castOrThrow(MethodEnv* env, uint32_t classId, Atom value)
{
    TypedVectorObject* v = castTo(env, classId, value);
    if (!v)
        aotThrowNullPointer(env);
    return v;
}

TypedVectorObject* vectorOf(VMObject* self)
{
    return static_cast<TypedVectorObject*>(self);
}

// The callback of a closure, coerced to Function (TypeError 1034; null passes).
VMObject* functionOf(MethodEnv* env, Atom callback)
{
    Toplevel* toplevel = env->toplevel();
    return objectOrNull(aotCoerce(toplevel, callback, toplevel->getClass(kClassFunction)->instanceTraits()));
}

// The callback methods' this: every value but null and undefined.
Atom thisOrNull(Atom thisObject)
{
    return atomIsNullOrUndefined(thisObject) ? kNullObjectAtom : thisObject;
}

// A Number position as an index within 0..length: negative counts from the end, fractions truncate.
uint32_t clampIndex(double value, uint32_t length)
{
    if (value < 0) {
        double v = double(length) + value;
        return v < 0 ? 0 : aotTruncateToUint32(v);
    }
    if (value > double(length))
        return length;
    if (std::isnan(value))
        return 0;
    return aotTruncateToUint32(value);
}

// --- element search, typed per specialisation ---

double firstIndex(AotFrame&, VMObject* self, int32_t value, double from)
{
    auto* v = static_cast<IntVectorObject*>(self);
    uint32_t start = clampIndex(from, v->getLength());
    for (uint32_t i = start, n = v->getLength(); i < n; ++i)
        if (v->getUnsigned(i) == value)
            return i;
    return -1;
}

double firstIndex(AotFrame&, VMObject* self, uint32_t value, double from)
{
    auto* v = static_cast<UIntVectorObject*>(self);
    uint32_t start = clampIndex(from, v->getLength());
    for (uint32_t i = start, n = v->getLength(); i < n; ++i)
        if (v->getUnsigned(i) == value)
            return i;
    return -1;
}

double firstIndex(AotFrame&, VMObject* self, double value, double from)
{
    auto* v = static_cast<DoubleVectorObject*>(self);
    uint32_t start = clampIndex(from, v->getLength());
    for (uint32_t i = start, n = v->getLength(); i < n; ++i)
        if (v->getUnsigned(i) == value)
            return i;
    return -1;
}

double firstIndex(AotFrame& frame, VMObject* self, Atom value, double from)
{
    auto* v = vectorOf(self);
    uint32_t start = clampIndex(from, v->getLength());
    for (uint32_t i = start, n = v->getLength(); i < n; ++i)
        if (aotStrictEquals(&frame, v->elementAt(i), value))
            return i;
    return -1;
}

// The start of a backward search: a start at the length begins at the last element.
int64_t lastStart(TypedVectorObject* v, double from)
{
    uint32_t start = clampIndex(from, v->getLength());
    if (start == v->getLength())
        --start;
    return int32_t(start);
}

double lastIndex(AotFrame&, VMObject* self, int32_t value, double from)
{
    auto* v = static_cast<IntVectorObject*>(self);
    for (int64_t i = lastStart(v, from); i >= 0; --i)
        if (v->getUnsigned(uint32_t(i)) == value)
            return double(i);
    return -1;
}

double lastIndex(AotFrame&, VMObject* self, uint32_t value, double from)
{
    auto* v = static_cast<UIntVectorObject*>(self);
    for (int64_t i = lastStart(v, from); i >= 0; --i)
        if (v->getUnsigned(uint32_t(i)) == value)
            return double(i);
    return -1;
}

double lastIndex(AotFrame&, VMObject* self, double value, double from)
{
    auto* v = static_cast<DoubleVectorObject*>(self);
    for (int64_t i = lastStart(v, from); i >= 0; --i)
        if (v->getUnsigned(uint32_t(i)) == value)
            return double(i);
    return -1;
}

double lastIndex(AotFrame& frame, VMObject* self, Atom value, double from)
{
    auto* v = vectorOf(self);
    for (int64_t i = lastStart(v, from); i >= 0; --i)
        if (aotStrictEquals(&frame, v->elementAt(uint32_t(i)), value))
            return double(i);
    return -1;
}

// --- the shared bodies ---

String* join(AotFrame& frame, MethodEnv* env, TypedVectorObject* v, String* separator)
{
    VMCore* core = env->core();
    uint32_t n = v->getLength();
    if (n == 0)
        return core->emptyString();
    if (!separator)
        separator = core->internConstantString("null");
    String* s = core->atomToString(aotAdd(&frame, core->emptyString()->toAtom(), v->elementAt(0)));
    for (uint32_t i = 1; i < n; ++i) {
        s = core->concatStrings(s, separator);
        s = core->atomToString(aotAdd(&frame, s->toAtom(), v->elementAt(i)));
    }
    return s;
}

String* toLocaleString(AotFrame& frame, MethodEnv* env, TypedVectorObject* v)
{
    VMCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    uint32_t n = v->getLength();
    String* s = core->emptyString();
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0)
            s = core->concatStrings(s, core->internConstantString(","));
        Atom e = v->elementAt(i);
        if (atomIsNullOrUndefined(e))
            continue;
        Atom argv[1] = {e};
        Atom r = toplevel->callValue(toplevel->getPublicProperty(e, core->internConstantString("toLocaleString")), 0,
                                     argv);
        s = core->atomToString(aotAdd(&frame, s->toAtom(), r));
    }
    return s;
}

// With the switch off each argument goes where this vector's own elements end, so they come out reversed.
Atom concat(MethodEnv* env, uint32_t classId, TypedVectorObject* self, VMObject* items)
{
    TypedVectorObject* r = self->newEmpty();
    r->spliceHelper(0, self->getLength(), 0, self->toAtom(), 0);
    bool appendAtEnd = env->toplevel()->bugzilla(504525);
    if (!items)
        aotThrowNullPointer(env);
    uint32_t m = items->getLengthProperty();
    for (uint32_t i = 0; i < m; ++i) {
        TypedVectorObject* x = castOrThrow(env, classId, items->getUintProperty(i));
        uint32_t at = appendAtEnd ? r->getLength() : self->getLength();
        r->spliceHelper(at, x->getLength(), 0, x->toAtom(), 0);
    }
    return r->toAtom();
}

Atom slice(TypedVectorObject* self, double start, double end)
{
    uint32_t first = clampIndex(start, self->getLength());
    uint32_t last = clampIndex(end, self->getLength());
    TypedVectorObject* r = self->newEmpty();
    r->spliceHelper(0, last >= first ? last - first : 0, 0, self->toAtom(), first);
    return r->toAtom();
}

Atom splice(AotFrame& frame, MethodEnv* env, TypedVectorObject* self, Atom start, Atom deleteCount, VMObject* items)
{
    uint32_t first = clampIndex(aotToNumber(&frame, start), self->getLength());
    uint32_t count = clampIndex(aotToNumber(&frame, deleteCount), self->getLength() - first);
    TypedVectorObject* r = self->newEmpty();
    r->spliceHelper(0, count, 0, self->toAtom(), first);
    if (!items)
        aotThrowNullPointer(env);
    self->spliceHelper(first, items->getLengthProperty(), count, items->toAtom(), 0);
    return r->toAtom();
}

Atom sortWith(MethodEnv* env, uint32_t classId, Atom vector, Atom compareFunction)
{
    ArrayObject* args = aotCreateRestArray(env, &compareFunction, 1);
    return vectorClass(env, classId)->sort(vector, args);
}

VMObject* coerceTo(MethodEnv* env, uint32_t classId, Atom value)
{
    return castTo(env, classId, value);
}

void storePrototypeFunctions(MethodEnv* env, VMObject* self, const uint32_t (&methods)[19])
{
    static const char* const kNames[19] = {"push",    "toString", "toLocaleString", "join",    "concat",
                                           "every",   "filter",   "forEach",        "indexOf", "lastIndexOf",
                                           "map",     "pop",      "reverse",        "shift",   "slice",
                                           "some",    "sort",     "splice",         "unshift"};
    ClassClosure* c = self->asClassClosure();
    if (!c->prototype())
        aotThrowNullPointer(env);
    for (int i = 0; i < 19; ++i)
        BuiltinScript::setPrototypeValue(c, kNames[i], BuiltinScript::newPrototypeFunction(env, c, methods[i]));
    BuiltinScript::dontEnumPrototype(env, c->prototype()->toAtom());
}

Atom undefinedToNull(Atom value)
{
    return value == kUndefinedAtom ? kNullObjectAtom : value;
}

} // namespace

// --- Vector ---

Atom Bodies::Vector_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

// The bodies of one specialisation: Name is its body prefix, T the element's machine form and ToElement
// the conversion of an atom `value` to it.
#define RAVELMOOR_VECTOR_BODIES(Name, T, ToElement)                                                               \
    Atom Bodies::Name##_construct(VMObject*, uint32_t, int32_t, MethodEnv*)                                       \
    {                                                                                                             \
        return kUndefinedAtom;                                                                                    \
    }                                                                                                             \
    Atom Bodies::Name##_staticInit(VMObject* self, MethodEnv* env)                                                \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        static const uint32_t kMethods[19] = {                                                                    \
            MethodId::Name##_prototype_push,        MethodId::Name##_prototype_toString,                          \
            MethodId::Name##_prototype_toLocaleString, MethodId::Name##_prototype_join,                           \
            MethodId::Name##_prototype_concat,      MethodId::Name##_prototype_every,                             \
            MethodId::Name##_prototype_filter,      MethodId::Name##_prototype_forEach,                           \
            MethodId::Name##_prototype_indexOf,     MethodId::Name##_prototype_lastIndexOf,                       \
            MethodId::Name##_prototype_map,         MethodId::Name##_prototype_pop,                               \
            MethodId::Name##_prototype_reverse,     MethodId::Name##_prototype_shift,                             \
            MethodId::Name##_prototype_slice,       MethodId::Name##_prototype_some,                              \
            MethodId::Name##_prototype_sort,        MethodId::Name##_prototype_splice,                            \
            MethodId::Name##_prototype_unshift};                                                                  \
        storePrototypeFunctions(env, self, kMethods);                                                             \
        return kUndefinedAtom;                                                                                    \
    }                                                                                                             \
    VMObject* Bodies::Name##_static_castToThisType(VMObject*, Atom value, MethodEnv* env)                        \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return coerceTo(env, ClassId::Name, value);                                                               \
    }                                                                                                             \
    String* Bodies::Name##_QS3_toString(VMObject* self, MethodEnv* env)                                           \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return join(frame, env, vectorOf(self), env->core()->internConstantString(","));                          \
    }                                                                                                             \
    String* Bodies::Name##_QS3_toLocaleString(VMObject* self, MethodEnv* env)                                     \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return toLocaleString(frame, env, vectorOf(self));                                                        \
    }                                                                                                             \
    String* Bodies::Name##_QS3_join(VMObject* self, String* separator, MethodEnv* env)                            \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return join(frame, env, vectorOf(self), separator);                                                       \
    }                                                                                                             \
    Atom Bodies::Name##__concat(VMObject* self, VMObject* items, MethodEnv* env)                                  \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return concat(env, ClassId::Name, vectorOf(self), items);                                                 \
    }                                                                                                             \
    int32_t Bodies::Name##_QS3_every(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)         \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return vectorClass(env, ClassId::Name)->every(self->toAtom(), callback, thisOrNull(thisObject));          \
    }                                                                                                             \
    Atom Bodies::Name##_QS3_forEach(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)          \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        vectorClass(env, ClassId::Name)->forEach(self->toAtom(), callback, thisOrNull(thisObject));               \
        return kUndefinedAtom;                                                                                    \
    }                                                                                                             \
    Atom Bodies::Name##_QS3_map(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)              \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        Atom r = vectorOf(self)->mapWith(callback, thisOrNull(thisObject));                                       \
        return env->toplevel()->bugzilla(574600) ? r : kUndefinedAtom;                                            \
    }                                                                                                             \
    int32_t Bodies::Name##_QS3_some(VMObject* self, Atom callback, Atom thisObject, MethodEnv* env)               \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        VMObject* f = functionOf(env, callback);                                                                  \
        return vectorClass(env, ClassId::Name)->some(self->toAtom(), f, thisOrNull(thisObject));                  \
    }                                                                                                             \
    Atom Bodies::Name##__slice(VMObject* self, double start, double end, MethodEnv* env)                         \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return slice(vectorOf(self), start, end);                                                                 \
    }                                                                                                             \
    Atom Bodies::Name##__splice(VMObject* self, Atom start, Atom deleteCount, VMObject* items, MethodEnv* env)    \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return splice(frame, env, vectorOf(self), start, deleteCount, items);                                     \
    }                                                                                                             \
    uint32_t Bodies::Name##_clamp(VMObject*, double value, uint32_t length, MethodEnv*)                           \
    {                                                                                                             \
        return clampIndex(value, length);                                                                         \
    }                                                                                                             \
    VMObject* Bodies::Name##_QS3_concat(VMObject* self, Atom* restValues, int32_t restCount, MethodEnv* env)      \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        ArrayObject* items = aotCreateRestArray(env, restValues, restCount);                                      \
        return coerceTo(env, ClassId::Name, concat(env, ClassId::Name, vectorOf(self), items));                   \
    }                                                                                                             \
    VMObject* Bodies::Name##_QS3_filter(VMObject* self, VMObject* callback, Atom thisObject, MethodEnv* env)      \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return coerceTo(env, ClassId::Name, vectorOf(self)->filterWith(callback, thisOrNull(thisObject)));        \
    }                                                                                                             \
    VMObject* Bodies::Name##_QS3_reverse(VMObject* self, MethodEnv* env)                                          \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        vectorOf(self)->reverse();                                                                                \
        return self;                                                                                              \
    }                                                                                                             \
    VMObject* Bodies::Name##_QS3_slice(VMObject* self, double start, double end, MethodEnv* env)                  \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return coerceTo(env, ClassId::Name, slice(vectorOf(self), start, end));                                   \
    }                                                                                                             \
    VMObject* Bodies::Name##_QS3_sort(VMObject* self, Atom compareFunction, MethodEnv* env)                       \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        sortWith(env, ClassId::Name, self->toAtom(), compareFunction);                                            \
        return self;                                                                                              \
    }                                                                                                             \
    VMObject* Bodies::Name##_QS3_splice(VMObject* self, double start, double deleteCount, Atom* restValues,       \
                                        int32_t restCount, MethodEnv* env)                                        \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        VMCore* core = env->core();                                                                               \
        ArrayObject* items = aotCreateRestArray(env, restValues, restCount);                                      \
        Atom r = splice(frame, env, vectorOf(self), core->doubleToAtom(start), core->doubleToAtom(deleteCount),   \
                        items);                                                                                   \
        return coerceTo(env, ClassId::Name, r);                                                                   \
    }                                                                                                             \
    double Bodies::Name##_QS3_indexOf(VMObject* self, T searchElement, double fromIndex, MethodEnv* env)         \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return firstIndex(frame, self, searchElement, fromIndex);                                                 \
    }                                                                                                             \
    double Bodies::Name##_QS3_lastIndexOf(VMObject* self, T searchElement, double fromIndex, MethodEnv* env)     \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return lastIndex(frame, self, searchElement, fromIndex);                                                  \
    }                                                                                                             \
    uint32_t Bodies::Name##_prototype_push(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)        \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        if (v->isFixed())                                                                                         \
            env->toplevel()->throwError(kClassRangeError, kFixedLength);                                          \
        uint32_t n = v->getLength();                                                                              \
        for (int32_t i = 0; i < restCount; ++i)                                                                   \
            v->setUintProperty(n + uint32_t(i), restValues[i]);                                                   \
        v->setLength(n + uint32_t(restCount));                                                                    \
        return n + uint32_t(restCount);                                                                           \
    }                                                                                                             \
    String* Bodies::Name##_prototype_toString(Atom self, MethodEnv* env)                                          \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        return join(frame, env, v, env->core()->internConstantString(","));                                      \
    }                                                                                                             \
    String* Bodies::Name##_prototype_toLocaleString(Atom self, MethodEnv* env)                                    \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return toLocaleString(frame, env, castOrThrow(env, ClassId::Name, self));                                 \
    }                                                                                                             \
    String* Bodies::Name##_prototype_join(Atom self, Atom separator, MethodEnv* env)                              \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        VMCore* core = env->core();                                                                               \
        String* s = atomIsNullOrUndefined(separator) ? core->internConstantString(",")                           \
                                                     : core->atomToString(separator);                             \
        return join(frame, env, v, s);                                                                            \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_concat(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)          \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        return concat(env, ClassId::Name, v, aotCreateRestArray(env, restValues, restCount));                     \
    }                                                                                                             \
    int32_t Bodies::Name##_prototype_every(Atom self, Atom callback, Atom thisObject, MethodEnv* env)             \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castTo(env, ClassId::Name, self);                                                  \
        VMObject* f = functionOf(env, callback);                                                                  \
        return vectorClass(env, ClassId::Name)->every(v ? v->toAtom() : kNullObjectAtom, f, thisOrNull(thisObject)); \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_filter(Atom self, Atom callback, Atom thisObject, MethodEnv* env)               \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        return v->filterWith(functionOf(env, callback), thisOrNull(thisObject));                                  \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_forEach(Atom self, Atom callback, Atom thisObject, MethodEnv* env)              \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castTo(env, ClassId::Name, self);                                                  \
        VMObject* f = functionOf(env, callback);                                                                  \
        vectorClass(env, ClassId::Name)->forEach(v ? v->toAtom() : kNullObjectAtom, f, thisOrNull(thisObject));   \
        return kUndefinedAtom;                                                                                    \
    }                                                                                                             \
    double Bodies::Name##_prototype_indexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env)        \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        Atom value = searchElement;                                                                               \
        return firstIndex(frame, v, T(ToElement), aotToNumber(&frame, fromIndex));                                \
    }                                                                                                             \
    double Bodies::Name##_prototype_lastIndexOf(Atom self, Atom searchElement, Atom fromIndex, MethodEnv* env)    \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        Atom value = searchElement;                                                                               \
        double from = atomIsNullOrUndefined(fromIndex) ? std::numeric_limits<double>::infinity()                 \
                                                       : aotToNumber(&frame, fromIndex);                          \
        return lastIndex(frame, v, T(ToElement), from);                                                           \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_map(Atom self, Atom callback, Atom thisObject, MethodEnv* env)                  \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        return v->mapWith(functionOf(env, callback), thisOrNull(thisObject));                                     \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_pop(Atom self, MethodEnv* env)                                                  \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return castOrThrow(env, ClassId::Name, self)->pop();                                                      \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_reverse(Atom self, MethodEnv* env)                                              \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        v->reverse();                                                                                             \
        return v->toAtom();                                                                                       \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_shift(Atom self, MethodEnv* env)                                                \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return castOrThrow(env, ClassId::Name, self)->shift();                                                    \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_slice(Atom self, Atom start, Atom end, MethodEnv* env)                          \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        double s = atomIsNullOrUndefined(start) ? 0 : aotToNumber(&frame, start);                                 \
        double e = atomIsNullOrUndefined(end) ? kMaxIndex : aotToNumber(&frame, end);                             \
        return slice(v, s, e);                                                                                    \
    }                                                                                                             \
    int32_t Bodies::Name##_prototype_some(Atom self, Atom callback, Atom thisObject, MethodEnv* env)              \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castTo(env, ClassId::Name, self);                                                  \
        VMObject* f = functionOf(env, callback);                                                                  \
        return vectorClass(env, ClassId::Name)->some(v ? v->toAtom() : kNullObjectAtom, f, thisOrNull(thisObject)); \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_sort(Atom self, Atom compareFunction, MethodEnv* env)                           \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castTo(env, ClassId::Name, self);                                                  \
        return sortWith(env, ClassId::Name, v ? v->toAtom() : kNullObjectAtom, compareFunction);                  \
    }                                                                                                             \
    Atom Bodies::Name##_prototype_splice(Atom self, Atom start, Atom deleteCount, Atom* restValues,               \
                                         int32_t restCount, MethodEnv* env)                                       \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        TypedVectorObject* v = castOrThrow(env, ClassId::Name, self);                                             \
        VMCore* core = env->core();                                                                               \
        return splice(frame, env, v, core->doubleToAtom(aotToNumber(&frame, start)),                             \
                      core->doubleToAtom(aotToNumber(&frame, deleteCount)),                                       \
                      aotCreateRestArray(env, restValues, restCount));                                            \
    }                                                                                                             \
    uint32_t Bodies::Name##_prototype_unshift(Atom self, Atom* restValues, int32_t restCount, MethodEnv* env)     \
    {                                                                                                             \
        AotFrame frame(env);                                                                                      \
        return castOrThrow(env, ClassId::Name, self)->unshift(restValues, uint32_t(restCount));                   \
    }

RAVELMOOR_VECTOR_BODIES(Vector_object, Atom, undefinedToNull(value))
RAVELMOOR_VECTOR_BODIES(Vector_int, int32_t, aotToInt32(&frame, value))
RAVELMOOR_VECTOR_BODIES(Vector_uint, uint32_t, aotToUint32(&frame, value))
RAVELMOOR_VECTOR_BODIES(Vector_double, double, aotToNumber(&frame, value))

#undef RAVELMOOR_VECTOR_BODIES

} // namespace vm::builtinMain
