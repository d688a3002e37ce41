// Math: the script that defines it, its constructor and the static
// initializer that stores the constants; every function is native.

#include "BuiltinBlock.h"
#include "BuiltinMathBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <limits>

namespace vm::builtinMath {

Atom Bodies::Math_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Math_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"E", 2.718281828459045},         {"LN10", 2.302585092994046},       {"LN2", 0.6931471805599453},
        {"LOG10E", 0.4342944819032518},   {"LOG2E", 1.4426950408889634},     {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476},  {"SQRT2", 1.4142135623730951},
        {"NegInfinity", -std::numeric_limits<double>::infinity()},
    };
    for (const auto& constant : kConstants) {
        intptr_t binding = self->traits()->getBindings()->findByName(core->internConstantString(constant.name));
        self->coerceAndSetSlot(TraitsBindings::idOf(binding), core->doubleToAtom(constant.value));
    }
    return kUndefinedAtom;
}

Atom Bodies::Math_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::Math, {object});
    return kUndefinedAtom;
}

} // namespace vm::builtinMath
