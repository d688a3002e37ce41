#include "api/natives/globalization/GlobalizationStatus.h"

#include <unicode/unistr.h>

namespace api::locale {

const char* statusText(int32_t status)
{
    switch (status) {
    case 0: return "noError";
    case 2: return "unexpectedToken";
    case 3: return "patternSyntaxError";
    case 4: return "parseError";
    case 5: return "invalidAttrValue";
    case 6: return "illegalArgumentError";
    case 7: return "numberOverflowError";
    case 8: return "invalidCharFound";
    case 9: return "truncatedCharFound";
    case 10: return "indexOutOfBoundsError";
    case 11: return "platformAPIFailed";
    case 12: return "unsupportedError";
    case 13: return "bufferOverflowError";
    case 14: return "memoryAllocationError";
    case -127: return "usingFallbackWarning";
    case -126: return "usingDefaultWarning";
    default: return "errorCodeUnknown";
    }
}

std::u16string utf8ToUtf16(std::string_view text)
{
    icu::UnicodeString converted = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    return std::u16string(converted.getBuffer(), size_t(converted.length()));
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    icu::UnicodeString(false, text.data(), int32_t(text.size())).toUTF8String(out);
    return out;
}

} // namespace api::locale
