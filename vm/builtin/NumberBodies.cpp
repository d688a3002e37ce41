// Number, int and uint: their class constants, their QS3 methods and the
// functions their class initializers store on their prototypes. The
// formatting is done by Number's natives; int and uint go through Number.

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/NumberClass.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <limits>

namespace vm::builtinMain {

namespace {

NumberClass* numberClass(MethodEnv* env)
{
    return static_cast<NumberClass*>(env->toplevel()->getClass(kClassNumber));
}

uint32_t slotNamed(VMObject* object, const char* name)
{
    String* text = object->core()->internConstantString(name);
    return TraitsBindings::idOf(object->traits()->getBindings()->findByName(text));
}

void setClassSlot(VMObject* classObject, const char* name, Atom value)
{
    classObject->coerceAndSetSlot(slotNamed(classObject, name), value);
}

// The formatting mode that Number keeps in its private constant of that name.
int32_t modeOf(MethodEnv* env, const char* constant)
{
    NumberClass* number = numberClass(env);
    return env->core()->atomToInt32(number->getSlotAtom(slotNamed(number, constant)));
}

String* convert(MethodEnv* env, double value, Atom digits, const char* mode)
{
    return numberClass(env)->_convert(value, env->core()->atomToInt32(digits), modeOf(env, mode));
}

// this.toString() through the value's public toString, as script code would call it.
String* publicToString(MethodEnv* env, Atom receiver)
{
    Toplevel* toplevel = env->toplevel();
    Multiname name;
    toplevel->publicName(env->core()->internConstantString("toString"), name);
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    Atom argv[1] = {receiver};
    Atom result = toplevel->callBoundProperty(receiver, &name, 0, argv, vtable,
                                              toplevel->lookupBinding(vtable->traits(), &name));
    return env->core()->atomToString(result);
}

bool isPrototypeOf(MethodEnv* env, Atom value, int32_t classId)
{
    ClassClosure* c = env->toplevel()->getClass(classId);
    return c && c->prototype() && c->prototype()->toAtom() == value;
}

// TypeError 1004 naming the prototype function, unless the value is of the class.
void requireClass(MethodEnv* env, Atom value, int32_t classId, const char* function)
{
    if (!env->toplevel()->getClass(classId)->isType(value))
        env->toplevel()->throwTypeError(1004, env->core()->internConstantString(function));
}

Atom numberOf(MethodEnv* env, Atom value)
{
    return env->core()->doubleToAtom(env->core()->atomToNumber(value));
}

// Stores the five prototype functions of a numeric class, toString also as toLocaleString.
void storePrototypeFunctions(MethodEnv* env, ClassClosure* owner, const uint32_t (&methods)[5])
{
    VMObject* prototype = owner->prototype();
    if (!prototype)
        aotThrowNullPointer(env);
    Atom toString = BuiltinScript::newPrototypeFunction(env, owner, methods[0]);
    VMCore* core = env->core();
    prototype->setAtomProperty(core->internConstantString("toString")->toAtom(), toString);
    prototype->setAtomProperty(core->internConstantString("toLocaleString")->toAtom(), toString);
    const char* const names[] = {"valueOf", "toExponential", "toPrecision", "toFixed"};
    for (int i = 0; i < 4; ++i)
        prototype->setAtomProperty(core->internConstantString(names[i])->toAtom(),
                                   BuiltinScript::newPrototypeFunction(env, owner, methods[i + 1]));
    BuiltinScript::dontEnumPrototype(env, prototype->toAtom());
}

} // namespace

// --- Number ---

Atom Bodies::Number_construct(Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Number_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    setClassSlot(self, "length", integerAtom(1));
    setClassSlot(self, "DTOSTR_FIXED", integerAtom(1));
    setClassSlot(self, "DTOSTR_PRECISION", integerAtom(2));
    setClassSlot(self, "DTOSTR_EXPONENTIAL", integerAtom(3));
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
        {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
        {"MAX_VALUE", std::numeric_limits<double>::max()},
        {"E", 2.718281828459045},
        {"LN10", 2.302585092994046},
        {"LN2", 0.6931471805599453},
        {"LOG10E", 0.4342944819032518},
        {"LOG2E", 1.4426950408889634},
        {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476},
        {"SQRT2", 1.4142135623730951},
    };
    for (const auto& constant : kConstants)
        setClassSlot(self, constant.name, core->doubleToAtom(constant.value));
    setClassSlot(self, "MIN_VALUE", core->doubleToAtom(static_cast<NumberClass*>(self)->_minValue()));
    storePrototypeFunctions(env, self->asClassClosure(),
                            {MethodId::Number_prototype_toString, MethodId::Number_prototype_valueOf,
                             MethodId::Number_prototype_toExponential, MethodId::Number_prototype_toPrecision,
                             MethodId::Number_prototype_toFixed});
    return kUndefinedAtom;
}

String* Bodies::Number_QS3_toString(Atom self, Atom radix, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    return numberClass(env)->_numberToString(core->atomToNumber(self), core->atomToInt32(radix));
}

double Bodies::Number_QS3_valueOf(Atom self, MethodEnv* env)
{
    return env->core()->atomToNumber(self);
}

String* Bodies::Number_QS3_toExponential(Atom self, Atom p, MethodEnv* env)
{
    AotFrame frame(env);
    return convert(env, env->core()->atomToNumber(self), p, "DTOSTR_EXPONENTIAL");
}

String* Bodies::Number_QS3_toPrecision(Atom self, Atom p, MethodEnv* env)
{
    AotFrame frame(env);
    if (atomIsNullOrUndefined(p))
        return publicToString(env, self);
    return convert(env, env->core()->atomToNumber(self), p, "DTOSTR_PRECISION");
}

String* Bodies::Number_QS3_toFixed(Atom self, Atom p, MethodEnv* env)
{
    AotFrame frame(env);
    return convert(env, env->core()->atomToNumber(self), p, "DTOSTR_FIXED");
}

String* Bodies::Number_prototype_toString(Atom self, Atom radix, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOf(env, self, kClassNumber))
        return env->core()->internConstantString("0");
    requireClass(env, self, kClassNumber, "Number.prototype.toString");
    return Number_QS3_toString(self, radix, env);
}

Atom Bodies::Number_prototype_valueOf(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOf(env, self, kClassNumber))
        return integerAtom(0);
    requireClass(env, self, kClassNumber, "Number.prototype.valueOf");
    return self;
}

String* Bodies::Number_prototype_toExponential(Atom self, Atom p, MethodEnv* env)
{
    return Number_QS3_toExponential(numberOf(env, self), p, env);
}

String* Bodies::Number_prototype_toPrecision(Atom self, Atom p, MethodEnv* env)
{
    AotFrame frame(env);
    if (atomIsNullOrUndefined(p))
        return publicToString(env, self);
    return Number_QS3_toPrecision(numberOf(env, self), p, env);
}

String* Bodies::Number_prototype_toFixed(Atom self, Atom p, MethodEnv* env)
{
    return Number_QS3_toFixed(numberOf(env, self), p, env);
}

// --- int and uint ---
// Both convert the value to a Number and use Number's methods.

#define INTEGER_CLASS(C, Machine, classId)                                                                      \
    Atom Bodies::C##_construct(Atom, Atom, MethodEnv*)                                                          \
    {                                                                                                           \
        return kUndefinedAtom;                                                                                  \
    }                                                                                                           \
    String* Bodies::C##_QS3_toString(Atom self, Atom radix, MethodEnv* env)                                     \
    {                                                                                                           \
        return Number_QS3_toString(numberOf(env, self), radix, env);                                            \
    }                                                                                                           \
    Machine Bodies::C##_QS3_valueOf(Atom self, MethodEnv* env)                                                  \
    {                                                                                                           \
        return Machine(env->core()->atomToNumber(self));                                                        \
    }                                                                                                           \
    String* Bodies::C##_QS3_toExponential(Atom self, Atom p, MethodEnv* env)                                    \
    {                                                                                                           \
        return Number_QS3_toExponential(numberOf(env, self), p, env);                                           \
    }                                                                                                           \
    String* Bodies::C##_QS3_toPrecision(Atom self, Atom p, MethodEnv* env)                                      \
    {                                                                                                           \
        return Number_QS3_toPrecision(numberOf(env, self), p, env);                                             \
    }                                                                                                           \
    String* Bodies::C##_QS3_toFixed(Atom self, Atom p, MethodEnv* env)                                          \
    {                                                                                                           \
        return Number_QS3_toFixed(numberOf(env, self), p, env);                                                 \
    }                                                                                                           \
    String* Bodies::C##_prototype_toString(Atom self, Atom radix, MethodEnv* env)                               \
    {                                                                                                           \
        AotFrame frame(env);                                                                                    \
        if (isPrototypeOf(env, self, classId))                                                                  \
            return env->core()->internConstantString("0");                                                      \
        requireClass(env, self, classId, #C ".prototype.toString");                                             \
        return Number_prototype_toString(numberOf(env, self), radix, env);                                      \
    }                                                                                                           \
    Atom Bodies::C##_prototype_valueOf(Atom self, MethodEnv* env)                                               \
    {                                                                                                           \
        AotFrame frame(env);                                                                                    \
        if (isPrototypeOf(env, self, classId))                                                                  \
            return integerAtom(0);                                                                              \
        requireClass(env, self, classId, #C ".prototype.valueOf");                                              \
        return self;                                                                                            \
    }                                                                                                           \
    String* Bodies::C##_prototype_toExponential(Atom self, Atom p, MethodEnv* env)                              \
    {                                                                                                           \
        return Number_QS3_toExponential(numberOf(env, self), p, env);                                           \
    }                                                                                                           \
    String* Bodies::C##_prototype_toPrecision(Atom self, Atom p, MethodEnv* env)                                \
    {                                                                                                           \
        return Number_QS3_toPrecision(numberOf(env, self), p, env);                                             \
    }                                                                                                           \
    String* Bodies::C##_prototype_toFixed(Atom self, Atom p, MethodEnv* env)                                    \
    {                                                                                                           \
        return Number_QS3_toFixed(numberOf(env, self), p, env);                                                 \
    }

INTEGER_CLASS(int, int32_t, kClassInt)
INTEGER_CLASS(uint, uint32_t, kClassUint)

#undef INTEGER_CLASS

Atom Bodies::int_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    setClassSlot(self, "MIN_VALUE", integerAtom(std::numeric_limits<int32_t>::min()));
    setClassSlot(self, "MAX_VALUE", integerAtom(std::numeric_limits<int32_t>::max()));
    setClassSlot(self, "length", integerAtom(1));
    storePrototypeFunctions(env, self->asClassClosure(),
                            {MethodId::int_prototype_toString, MethodId::int_prototype_valueOf,
                             MethodId::int_prototype_toExponential, MethodId::int_prototype_toPrecision,
                             MethodId::int_prototype_toFixed});
    return kUndefinedAtom;
}

Atom Bodies::uint_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    setClassSlot(self, "MIN_VALUE", integerAtom(0));
    setClassSlot(self, "MAX_VALUE", integerAtom(std::numeric_limits<uint32_t>::max()));
    setClassSlot(self, "length", integerAtom(1));
    storePrototypeFunctions(env, self->asClassClosure(),
                            {MethodId::uint_prototype_toString, MethodId::uint_prototype_valueOf,
                             MethodId::uint_prototype_toExponential, MethodId::uint_prototype_toPrecision,
                             MethodId::uint_prototype_toFixed});
    return kUndefinedAtom;
}

} // namespace vm::builtinMain
