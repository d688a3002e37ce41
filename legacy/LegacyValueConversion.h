#pragma once

#include <cstdint>

#include "legacy/ScriptAtom.h"

// The conversions the player offers on first-generation values, following the version rules
// of the content being run.
namespace legacy {

class LegacyPlayerServices;

bool atomToBoolean(LegacyPlayerServices& host, ScriptAtom value);
// A new C text (the caller's to free with the system allocator).
char* atomToCString(LegacyPlayerServices& host, ScriptAtom value);
std::int32_t atomToInteger(LegacyPlayerServices& host, ScriptAtom value);
bool sameKindForEquality(ScriptAtom a, ScriptAtom b);
bool namesEqual(LegacyPlayerServices& host, ScriptAtom a, ScriptAtom b, bool caseSensitive);
std::int32_t reducedLegacyInteger(double value);
// NaN and the infinities give 0; otherwise truncated toward zero and reduced modulo 2^32.
inline std::int32_t legacyNumberToInteger(double value)
{
    // Most numbers already fit: truncation is the whole conversion.
    if (value > -2147483649.0 && value < 2147483648.0)
        return static_cast<std::int32_t>(value);
    return reducedLegacyInteger(value);
}
// Saturating: NaN and negative values give 0, 2^32 and above 4294967295, fractions are cut.
std::uint32_t legacyNumberToUnsigned(double value);
// ECMA-262 ToUint32: NaN and the infinities give 0.
std::uint32_t toUint32(double value);
// Configuration truth: a number other than 0, or "true" or "yes" in any case.
bool parseBooleanText(const char* text);

}  // namespace legacy
