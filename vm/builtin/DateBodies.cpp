// Date: the getters that read fields of the native time value; the rest
// of the class is native.

#include "BuiltinBlock.h"
#include "BuiltinDateBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/DateObject.h"

namespace vm {

using Bodies = BuiltinDateBodies;

Atom Bodies::Date_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::Date, {BuiltinScript::objectClass(env)});
    return kUndefinedAtom;
}

Atom Bodies::Date_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Date_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

// The fields of the native time value: UTC parts from 0, local parts from 8.
double Bodies::Date_getFullYear(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(8);
}

double Bodies::Date_getMonth(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(9);
}

double Bodies::Date_getDate(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(10);
}

double Bodies::Date_getUTCFullYear(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(0);
}

double Bodies::Date_getUTCMonth(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(1);
}

double Bodies::Date_getUTCDate(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(2);
}

double Bodies::Date_getTimezoneOffset(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(16);
}

} // namespace vm
