#include "legacy/LegacyValueConversion.h"

#include <cmath>

#include "legacy/LegacyPlayerServices.h"
#include "player/CStringFunctions.h"
#include "player/NumberText.h"
#include "player/SystemMemory.h"

namespace legacy {

namespace {

bool numberIsTrue(double number)
{
    return !std::isnan(number) && number != 0;
}

char* orEmpty(char* text)
{
    return text ? text : player::duplicateCString("");
}

bool isText(int kind)
{
    return kind == ScriptAtom::kString || kind == ScriptAtom::kName;
}

bool isNumeric(int kind)
{
    return kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber;
}

char* objectText(LegacyPlayerServices& host, ScriptAtom object)
{
    if (char* primitive = host.stringWrapperText(object))
        return primitive;
    ScriptAtom result = host.callToString(object);
    if (isText(result.kind()))
        return orEmpty(host.multiByteString(result));
    return player::duplicateCString(host.isFunction(object) ? "[type Function]" : "[type Object]");
}

}  // namespace

bool atomToBoolean(LegacyPlayerServices& host, ScriptAtom value)
{
    switch (value.kind()) {
    case ScriptAtom::kInteger:
        return value.resolved().integerValue() != 0;
    case ScriptAtom::kNumber:
        return numberIsTrue(host.toNumber(value));
    case ScriptAtom::kDisplayObject:
    case ScriptAtom::kObject:
        return true;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        if (host.versionSevenRules()) {
            char* text = host.multiByteString(value);
            bool nonEmpty = text && *text;
            player::systemFree(text);
            return nonEmpty;
        }
        return numberIsTrue(host.toNumber(value));
    case ScriptAtom::kBoolean:
        return value.resolved().booleanValue();
    default:
        return false;
    }
}

char* atomToCString(LegacyPlayerServices& host, ScriptAtom value)
{
    ScriptAtom plain = value.resolved();
    switch (value.kind()) {
    case ScriptAtom::kInteger:
        return player::integerToCString(plain.integerValue(), 10);
    case ScriptAtom::kNumber:
        return player::numberToCString(host.toNumber(plain));
    case ScriptAtom::kUndefined:
        return player::duplicateCString(host.versionSevenRules() ? "undefined" : "");
    case ScriptAtom::kDisplayObject:
        return orEmpty(host.targetPath(plain));
    case ScriptAtom::kObject:
        return objectText(host, plain);
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        return orEmpty(host.multiByteString(plain));
    case ScriptAtom::kNull:
        return player::duplicateCString("null");
    case ScriptAtom::kBoolean:
        if (host.versionFourRules())
            return player::duplicateCString(plain.booleanValue() ? "1" : "0");
        return player::duplicateCString(plain.booleanValue() ? "true" : "false");
    default:
        return player::duplicateCString("");
    }
}

// The numbers that do not fit in 32 bits.
std::int32_t reducedLegacyInteger(double value)
{
    if (!std::isfinite(value))
        return 0;
    double reduced = std::fmod(std::trunc(value), 4294967296.0);
    if (reduced < 0)
        reduced += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reduced));
}

std::uint32_t legacyNumberToUnsigned(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 4294967296.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t toUint32(double value)
{
    return static_cast<std::uint32_t>(legacyNumberToInteger(value));
}

bool parseBooleanText(const char* text)
{
    double number;
    if (player::parseDecimal(text, &number, false))
        return number != 0;
    return player::equalsNoCase(text, "true") || player::equalsNoCase(text, "yes");
}

std::int32_t atomToInteger(LegacyPlayerServices& host, ScriptAtom value)
{
    if (value.kind() == ScriptAtom::kInteger)
        return value.resolved().integerValue();
    return legacyNumberToInteger(host.toNumber(value));
}

bool sameKindForEquality(ScriptAtom a, ScriptAtom b)
{
    int first = a.kind();
    int second = b.kind();
    return first == second || (isText(first) && isText(second)) || (isNumeric(first) && isNumeric(second));
}

bool namesEqual(LegacyPlayerServices& host, ScriptAtom a, ScriptAtom b, bool caseSensitive)
{
    ScriptAtom first = a.resolved();
    ScriptAtom second = b.resolved();
    if (first == second)
        return true;
    if (caseSensitive)
        return false;
    const void* firstKey = host.foldedKey(first);
    return firstKey && firstKey == host.foldedKey(second);
}

}  // namespace legacy
