#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace api::locale {

// The status word of every locale service: 0 success, positive codes failures, negative codes
// warnings (a fallback locale or value was used).
enum GlobalizationStatus : int32_t {
    kNoError = 0,
    kUnexpectedToken = 2,
    kPatternSyntaxError = 3,
    kParseError = 4,
    kInvalidAttrValue = 5,
    kIllegalArgument = 6,
    kNumberOverflow = 7,
    kIndexOutOfBounds = 10,
    kPlatformApiFailed = 11,
    kUnsupported = 12,
    kBufferOverflow = 13,
    kMemoryAllocation = 14,
    kUsingFallbackWarning = -127,
    kUsingDefaultWarning = -126,
};

// A failure overrides a warning, and a larger failure code a smaller one.
inline void mergeStatus(int32_t& status, int32_t code)
{
    if (code != 0 && (status == 0 || status < code))
        status = code;
}

inline bool statusFailed(int32_t status) { return status > 0; }

// What script code sees as `lastOperationStatus`.
const char* statusText(int32_t status);

// Code points of UTF-16 text for the services' comparisons, and back.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

} // namespace api::locale
