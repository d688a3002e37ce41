// The compiled members of the globalization classes: each constructor passes its arguments on to
// the class's private native ctor.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureGlobalizationBodies.h"

#include "api/natives/globalization/CollatorObject.h"
#include "api/natives/globalization/CurrencyFormatterObject.h"
#include "api/natives/globalization/DateTimeFormatterObject.h"
#include "api/natives/globalization/LocaleIDObject.h"
#include "api/natives/globalization/NumberFormatterObject.h"
#include "api/natives/globalization/StringToolsObject.h"
#include "api/natives/globalization/CurrencyParseResultObject.h"
#include "api/natives/globalization/NumberParseResultObject.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureGlobalization {

vm::Atom Bodies::Collator_construct(vm::VMObject* self, vm::String* requestedLocaleIDName, vm::String* initialMode, vm::MethodEnv*)
{
    static_cast<CollatorObject*>(self)->ctor(requestedLocaleIDName, initialMode);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CurrencyFormatter_construct(vm::VMObject* self, vm::String* requestedLocaleIDName, vm::MethodEnv*)
{
    static_cast<CurrencyFormatterObject*>(self)->ctor(requestedLocaleIDName);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::CurrencyFormatter_format(vm::VMObject* self, double value, int32_t withCurrencySymbol, vm::MethodEnv*)
{
    return static_cast<CurrencyFormatterObject*>(self)->formatImplementation(value, withCurrencySymbol != 0);
}

vm::Atom Bodies::DateTimeFormatter_construct(vm::VMObject* self, vm::String* requestedLocaleIDName, vm::String* dateStyle,
                                             vm::String* timeStyle, vm::MethodEnv*)
{
    static_cast<DateTimeFormatterObject*>(self)->ctor(requestedLocaleIDName, dateStyle, timeStyle);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::DateTimeFormatter_format(vm::VMObject* self, vm::VMObject* dateTime, vm::MethodEnv*)
{
    return static_cast<DateTimeFormatterObject*>(self)->formatImplementation(dateTime, false);
}

vm::String* Bodies::DateTimeFormatter_formatUTC(vm::VMObject* self, vm::VMObject* dateTime, vm::MethodEnv*)
{
    return static_cast<DateTimeFormatterObject*>(self)->formatImplementation(dateTime, true);
}

vm::Atom Bodies::LocaleID_construct(vm::VMObject* self, vm::String* name, vm::MethodEnv*)
{
    static_cast<LocaleIDObject*>(self)->ctor(name);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NumberFormatter_construct(vm::VMObject* self, vm::String* requestedLocaleIDName, vm::MethodEnv*)
{
    static_cast<NumberFormatterObject*>(self)->ctor(requestedLocaleIDName);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StringTools_construct(vm::VMObject* self, vm::String* requestedLocaleIDName, vm::MethodEnv*)
{
    static_cast<StringToolsObject*>(self)->ctor(requestedLocaleIDName);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NumberParseResult_construct(vm::VMObject* self, double value, int32_t startIndex, int32_t endIndex, vm::MethodEnv*)
{
    static_cast<NumberParseResultObject*>(self)->ctor(value, startIndex, endIndex);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CurrencyParseResult_construct(vm::VMObject* self, double value, vm::String* symbol, vm::MethodEnv*)
{
    static_cast<CurrencyParseResultObject*>(self)->ctor(value, symbol);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CollatorMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DateTimeNameContext_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DateTimeNameStyle_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DateTimeStyle_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LastOperationStatus_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NationalDigitsType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Globalization_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::Collator, ClassId::CurrencyFormatter, ClassId::DateTimeFormatter, ClassId::LocaleID,
                        ClassId::NumberFormatter, ClassId::StringTools, ClassId::NumberParseResult, ClassId::CurrencyParseResult,
                        ClassId::CollatorMode, ClassId::DateTimeNameContext, ClassId::DateTimeNameStyle, ClassId::DateTimeStyle,
                        ClassId::LastOperationStatus, ClassId::NationalDigitsType})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureGlobalization
