// Date: the compiled methods of the class. The time value, its components and
// its texts are natives of DateObject; these bodies pick the native and pass
// the arguments of the call on, and the prototype functions check that this
// is a Date first.

#include "BuiltinBlock.h"
#include "BuiltinDateBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/DateTime.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace vm::builtinDate {

namespace {

DateObject* dateOf(VMObject* self)
{
    return static_cast<DateObject*>(self);
}

// this of a prototype function as a Date: TypeError 1034 for any other value.
DateObject* dateOrThrow(MethodEnv* env, Atom self)
{
    DateObject* date = DateObject::fromAtom(self);
    if (!date) {
        VMCore* core = env->core();
        env->toplevel()->throwTypeError(1034, core->formatAtom(self), core->internConstantString("Date"));
    }
    return date;
}

// The prototype functions in the order the class initializer stores them.
struct PrototypeFunction {
    const char* name;
    uint32_t methodId;
};

const PrototypeFunction kPrototypeFunctions[] = {
    {"setTime", Bodies::MethodId::Date_prototype_setTime},
    {"valueOf", Bodies::MethodId::Date_prototype_valueOf},
    {"toString", Bodies::MethodId::Date_prototype_toString},
    {"toDateString", Bodies::MethodId::Date_prototype_toDateString},
    {"toTimeString", Bodies::MethodId::Date_prototype_toTimeString},
    {"toLocaleString", Bodies::MethodId::Date_prototype_toLocaleString},
    {"toLocaleDateString", Bodies::MethodId::Date_prototype_toLocaleDateString},
    {"toLocaleTimeString", Bodies::MethodId::Date_prototype_toLocaleTimeString},
    {"toUTCString", Bodies::MethodId::Date_prototype_toUTCString},
    {"toJSON", Bodies::MethodId::Date_prototype_toJSON},
    {"getUTCFullYear", Bodies::MethodId::Date_prototype_getUTCFullYear},
    {"getUTCMonth", Bodies::MethodId::Date_prototype_getUTCMonth},
    {"getUTCDate", Bodies::MethodId::Date_prototype_getUTCDate},
    {"getUTCDay", Bodies::MethodId::Date_prototype_getUTCDay},
    {"getUTCHours", Bodies::MethodId::Date_prototype_getUTCHours},
    {"getUTCMinutes", Bodies::MethodId::Date_prototype_getUTCMinutes},
    {"getUTCSeconds", Bodies::MethodId::Date_prototype_getUTCSeconds},
    {"getUTCMilliseconds", Bodies::MethodId::Date_prototype_getUTCMilliseconds},
    {"getFullYear", Bodies::MethodId::Date_prototype_getFullYear},
    {"getMonth", Bodies::MethodId::Date_prototype_getMonth},
    {"getDate", Bodies::MethodId::Date_prototype_getDate},
    {"getDay", Bodies::MethodId::Date_prototype_getDay},
    {"getHours", Bodies::MethodId::Date_prototype_getHours},
    {"getMinutes", Bodies::MethodId::Date_prototype_getMinutes},
    {"getSeconds", Bodies::MethodId::Date_prototype_getSeconds},
    {"getMilliseconds", Bodies::MethodId::Date_prototype_getMilliseconds},
    {"getTimezoneOffset", Bodies::MethodId::Date_prototype_getTimezoneOffset},
    {"getTime", Bodies::MethodId::Date_prototype_getTime},
    {"setFullYear", Bodies::MethodId::Date_prototype_setFullYear},
    {"setMonth", Bodies::MethodId::Date_prototype_setMonth},
    {"setDate", Bodies::MethodId::Date_prototype_setDate},
    {"setHours", Bodies::MethodId::Date_prototype_setHours},
    {"setMinutes", Bodies::MethodId::Date_prototype_setMinutes},
    {"setSeconds", Bodies::MethodId::Date_prototype_setSeconds},
    {"setMilliseconds", Bodies::MethodId::Date_prototype_setMilliseconds},
    {"setUTCFullYear", Bodies::MethodId::Date_prototype_setUTCFullYear},
    {"setUTCMonth", Bodies::MethodId::Date_prototype_setUTCMonth},
    {"setUTCDate", Bodies::MethodId::Date_prototype_setUTCDate},
    {"setUTCHours", Bodies::MethodId::Date_prototype_setUTCHours},
    {"setUTCMinutes", Bodies::MethodId::Date_prototype_setUTCMinutes},
    {"setUTCSeconds", Bodies::MethodId::Date_prototype_setUTCSeconds},
    {"setUTCMilliseconds", Bodies::MethodId::Date_prototype_setUTCMilliseconds},
};

} // namespace

Atom Bodies::Date_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::Date, {BuiltinScript::objectClass(env)});
    return kUndefinedAtom;
}

Atom Bodies::Date_construct(VMObject*, Atom, Atom, Atom, Atom, Atom, Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Date_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    intptr_t length = self->traits()->getBindings()->findByName(core->internConstantString("length"));
    self->coerceAndSetSlot(TraitsBindings::idOf(length), integerAtom(7));
    ClassClosure* date = self->asClassClosure();
    if (!date->prototype())
        aotThrowNullPointer(env);
    for (const PrototypeFunction& function : kPrototypeFunctions)
        BuiltinScript::setPrototypeFunction(env, date, function.name, function.methodId);
    BuiltinScript::dontEnumPrototype(env, date->prototype()->toAtom());
    return kUndefinedAtom;
}

// --- QS3 methods ---

double Bodies::Date_QS3_setTime(VMObject* self, Atom t, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setTime(env->core()->atomToNumber(t));
}

String* Bodies::Date_QS3_toString(VMObject* self, MethodEnv*)
{
    return dateOf(self)->toText(DateTime::kToString);
}

String* Bodies::Date_QS3_toDateString(VMObject* self, MethodEnv*)
{
    return dateOf(self)->toText(DateTime::kDateString);
}

String* Bodies::Date_QS3_toTimeString(VMObject* self, MethodEnv*)
{
    return dateOf(self)->toText(DateTime::kTimeString);
}

String* Bodies::Date_QS3_toLocaleString(VMObject* self, MethodEnv*)
{
    return dateOf(self)->toText(DateTime::kLocaleString);
}

String* Bodies::Date_QS3_toLocaleDateString(VMObject* self, MethodEnv*)
{
    return dateOf(self)->toText(DateTime::kLocaleDateString);
}

String* Bodies::Date_QS3_toLocaleTimeString(VMObject* self, MethodEnv*)
{
    return dateOf(self)->toText(DateTime::kLocaleTimeString);
}

String* Bodies::Date_QS3_toUTCString(VMObject* self, MethodEnv*)
{
    return dateOf(self)->toText(DateTime::kUtcString);
}

double Bodies::Date_QS3_setFullYear(VMObject* self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setFullYear(argv + 1, argc);
}

double Bodies::Date_QS3_setMonth(VMObject* self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setMonth(argv + 1, argc);
}

double Bodies::Date_QS3_setDate(VMObject* self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setDate(argv + 1, argc);
}

double Bodies::Date_QS3_setHours(VMObject* self, Atom, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setHours(argv + 1, argc);
}

double Bodies::Date_QS3_setMinutes(VMObject* self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setMinutes(argv + 1, argc);
}

double Bodies::Date_QS3_setSeconds(VMObject* self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setSeconds(argv + 1, argc);
}

double Bodies::Date_QS3_setMilliseconds(VMObject* self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setMilliseconds(argv + 1, argc);
}

double Bodies::Date_QS3_setUTCFullYear(VMObject* self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setUTCFullYear(argv + 1, argc);
}

double Bodies::Date_QS3_setUTCMonth(VMObject* self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setUTCMonth(argv + 1, argc);
}

double Bodies::Date_QS3_setUTCDate(VMObject* self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setUTCDate(argv + 1, argc);
}

double Bodies::Date_QS3_setUTCHours(VMObject* self, Atom, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setUTCHours(argv + 1, argc);
}

double Bodies::Date_QS3_setUTCMinutes(VMObject* self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setUTCMinutes(argv + 1, argc);
}

double Bodies::Date_QS3_setUTCSeconds(VMObject* self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setUTCSeconds(argv + 1, argc);
}

double Bodies::Date_QS3_setUTCMilliseconds(VMObject* self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOf(self)->setUTCMilliseconds(argv + 1, argc);
}

// --- accessors ---

double Bodies::Date_get_fullYearUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCFullYear();
}

Atom Bodies::Date_set_fullYearUTC(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setUTCFullYear(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_monthUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCMonth();
}

Atom Bodies::Date_set_monthUTC(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setUTCMonth(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_dateUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCDate();
}

Atom Bodies::Date_set_dateUTC(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setUTCDate(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_dayUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCDay();
}

double Bodies::Date_get_hoursUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCHours();
}

Atom Bodies::Date_set_hoursUTC(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setUTCHours(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_minutesUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCMinutes();
}

Atom Bodies::Date_set_minutesUTC(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setUTCMinutes(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_secondsUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCSeconds();
}

Atom Bodies::Date_set_secondsUTC(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setUTCSeconds(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_millisecondsUTC(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getUTCMilliseconds();
}

Atom Bodies::Date_set_millisecondsUTC(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setUTCMilliseconds(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_fullYear(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getFullYear();
}

Atom Bodies::Date_set_fullYear(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setFullYear(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_month(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getMonth();
}

Atom Bodies::Date_set_month(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setMonth(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_date(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getDate();
}

Atom Bodies::Date_set_date(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setDate(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_day(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getDay();
}

double Bodies::Date_get_hours(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getHours();
}

Atom Bodies::Date_set_hours(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setHours(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_minutes(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getMinutes();
}

Atom Bodies::Date_set_minutes(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setMinutes(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_seconds(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getSeconds();
}

Atom Bodies::Date_set_seconds(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setSeconds(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_milliseconds(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getMilliseconds();
}

Atom Bodies::Date_set_milliseconds(VMObject* self, double value, MethodEnv* env)
{
    Atom argument = env->core()->doubleToAtom(value);
    dateOf(self)->setMilliseconds(&argument, 1);
    return kUndefinedAtom;
}

double Bodies::Date_get_timezoneOffset(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getTimezoneOffset();
}

double Bodies::Date_get_time(VMObject* self, MethodEnv*)
{
    return dateOf(self)->getTime();
}

Atom Bodies::Date_set_time(VMObject* self, double value, MethodEnv*)
{
    dateOf(self)->setTime(value);
    return kUndefinedAtom;
}

// --- prototype functions ---

double Bodies::Date_prototype_setTime(Atom self, Atom t, MethodEnv* env)
{
    AotFrame frame(env);
    DateObject* date = dateOrThrow(env, self);
    return date->setTime(env->core()->atomToNumber(t));
}

double Bodies::Date_prototype_valueOf(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->valueOf();
}

String* Bodies::Date_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kToString);
}

String* Bodies::Date_prototype_toDateString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kDateString);
}

String* Bodies::Date_prototype_toTimeString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kTimeString);
}

String* Bodies::Date_prototype_toLocaleString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kLocaleString);
}

String* Bodies::Date_prototype_toLocaleDateString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kLocaleDateString);
}

String* Bodies::Date_prototype_toLocaleTimeString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kLocaleTimeString);
}

String* Bodies::Date_prototype_toUTCString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kUtcString);
}

Atom Bodies::Date_prototype_toJSON(Atom self, String*, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->toText(DateTime::kToString)->toAtom();
}

double Bodies::Date_prototype_getUTCFullYear(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCFullYear();
}

double Bodies::Date_prototype_getUTCMonth(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCMonth();
}

double Bodies::Date_prototype_getUTCDate(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCDate();
}

double Bodies::Date_prototype_getUTCDay(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCDay();
}

double Bodies::Date_prototype_getUTCHours(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCHours();
}

double Bodies::Date_prototype_getUTCMinutes(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCMinutes();
}

double Bodies::Date_prototype_getUTCSeconds(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCSeconds();
}

double Bodies::Date_prototype_getUTCMilliseconds(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getUTCMilliseconds();
}

double Bodies::Date_prototype_getFullYear(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getFullYear();
}

double Bodies::Date_prototype_getMonth(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getMonth();
}

double Bodies::Date_prototype_getDate(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getDate();
}

double Bodies::Date_prototype_getDay(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getDay();
}

double Bodies::Date_prototype_getHours(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getHours();
}

double Bodies::Date_prototype_getMinutes(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getMinutes();
}

double Bodies::Date_prototype_getSeconds(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getSeconds();
}

double Bodies::Date_prototype_getMilliseconds(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getMilliseconds();
}

double Bodies::Date_prototype_getTimezoneOffset(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getTimezoneOffset();
}

double Bodies::Date_prototype_getTime(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->getTime();
}

double Bodies::Date_prototype_setFullYear(Atom self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setFullYear(argv + 1, argc);
}

double Bodies::Date_prototype_setMonth(Atom self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setMonth(argv + 1, argc);
}

double Bodies::Date_prototype_setDate(Atom self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setDate(argv + 1, argc);
}

double Bodies::Date_prototype_setHours(Atom self, Atom, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setHours(argv + 1, argc);
}

double Bodies::Date_prototype_setMinutes(Atom self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setMinutes(argv + 1, argc);
}

double Bodies::Date_prototype_setSeconds(Atom self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setSeconds(argv + 1, argc);
}

double Bodies::Date_prototype_setMilliseconds(Atom self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setMilliseconds(argv + 1, argc);
}

double Bodies::Date_prototype_setUTCFullYear(Atom self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setUTCFullYear(argv + 1, argc);
}

double Bodies::Date_prototype_setUTCMonth(Atom self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setUTCMonth(argv + 1, argc);
}

double Bodies::Date_prototype_setUTCDate(Atom self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setUTCDate(argv + 1, argc);
}

double Bodies::Date_prototype_setUTCHours(Atom self, Atom, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setUTCHours(argv + 1, argc);
}

double Bodies::Date_prototype_setUTCMinutes(Atom self, Atom, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setUTCMinutes(argv + 1, argc);
}

double Bodies::Date_prototype_setUTCSeconds(Atom self, Atom, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setUTCSeconds(argv + 1, argc);
}

double Bodies::Date_prototype_setUTCMilliseconds(Atom self, Atom, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return dateOrThrow(env, self)->setUTCMilliseconds(argv + 1, argc);
}

} // namespace vm::builtinDate