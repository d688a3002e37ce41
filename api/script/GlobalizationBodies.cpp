// The compiled members of the globalization classes: each constructor passes its arguments on to
// the class's private native ctor.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureGlobalizationBodies.h"

#include "api/natives/globalization/CollatorObject.h"
#include "api/natives/globalization/CurrencyParseResultObject.h"
#include "api/natives/globalization/NumberParseResultObject.h"
#include "api/script/ClassConstants.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api {

using Bodies = PlayerApiFixtureGlobalizationBodies;

vm::Atom Bodies::Collator_construct(vm::VMObject* self, vm::String* requestedLocaleIDName, vm::String* initialMode, vm::MethodEnv*)
{
    static_cast<CollatorObject*>(self)->ctor(requestedLocaleIDName, initialMode);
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

vm::Atom Bodies::Collator_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NumberParseResult_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CurrencyParseResult_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CollatorMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"SORTING", "sorting"}, {"MATCHING", "matching"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DateTimeNameContext_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"FORMAT", "format"}, {"STANDALONE", "standalone"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DateTimeNameStyle_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"FULL", "full"}, {"LONG_ABBREVIATION", "longAbbreviation"}, {"SHORT_ABBREVIATION", "shortAbbreviation"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DateTimeStyle_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"CUSTOM", "custom"}, {"LONG", "long"}, {"MEDIUM", "medium"}, {"SHORT", "short"}, {"NONE", "none"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LastOperationStatus_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Text> {
        {"NO_ERROR", "noError"}, {"USING_FALLBACK_WARNING", "usingFallbackWarning"},
        {"USING_DEFAULT_WARNING", "usingDefaultWarning"}, {"PARSE_ERROR", "parseError"},
        {"UNSUPPORTED_ERROR", "unsupportedError"}, {"ERROR_CODE_UNKNOWN", "errorCodeUnknown"},
        {"PATTERN_SYNTAX_ERROR", "patternSyntaxError"}, {"MEMORY_ALLOCATION_ERROR", "memoryAllocationError"},
        {"ILLEGAL_ARGUMENT_ERROR", "illegalArgumentError"}, {"BUFFER_OVERFLOW_ERROR", "bufferOverflowError"},
        {"INVALID_ATTR_VALUE", "invalidAttrValue"}, {"NUMBER_OVERFLOW_ERROR", "numberOverflowError"},
        {"INVALID_CHAR_FOUND", "invalidCharFound"}, {"TRUNCATED_CHAR_FOUND", "truncatedCharFound"},
        {"INDEX_OUT_OF_BOUNDS_ERROR", "indexOutOfBoundsError"}, {"PLATFORM_API_FAILED", "platformAPIFailed"},
        {"UNEXPECTED_TOKEN", "unexpectedToken"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NationalDigitsType_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, std::initializer_list<ClassConstants::Unsigned> {
        {"EUROPEAN", 48}, {"ARABIC_INDIC", 1632}, {"EXTENDED_ARABIC_INDIC", 1776}, {"NKO", 1984},
        {"DEVANAGARI", 2406}, {"BENGALI", 2534}, {"GURMUKHI", 2662}, {"GUJARATI", 2790}, {"ORIYA", 2918},
        {"TAMIL", 3046}, {"TELUGU", 3174}, {"KANNADA", 3302}, {"MALAYALAM", 3430}, {"THAI", 3664}, {"LAO", 3792},
        {"TIBETAN", 3872}, {"MYANMAR", 4160}, {"MYANMAR_SHAN", 4240}, {"KHMER", 6112}, {"MONGOLIAN", 6160},
        {"LIMBU", 6470}, {"NEW_TAI_LUE", 6608}, {"BALINESE", 6992}, {"SUNDANESE", 7088}, {"LEPCHA", 7232},
        {"OL_CHIKI", 7248}, {"VAI", 42528}, {"SAURASHTRA", 43216}, {"KAYAH_LI", 43264}, {"CHAM", 43600},
        {"FULL_WIDTH", 65296}, {"OSMANYA", 66720}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Globalization_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::Collator, ClassId::NumberParseResult, ClassId::CurrencyParseResult, ClassId::CollatorMode,
                        ClassId::DateTimeNameContext, ClassId::DateTimeNameStyle, ClassId::DateTimeStyle,
                        ClassId::LastOperationStatus, ClassId::NationalDigitsType})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
