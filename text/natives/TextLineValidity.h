#pragma once

#include <cstdint>

namespace text {

// The validity of a text line; script sees the strings "valid", "possiblyInvalid", "invalid" and
// "static".
enum class TextLineValidity : uint8_t { valid, possiblyInvalid, invalid, staticLine };

const char* textLineValidityName(TextLineValidity validity);
// False for any other string.
bool parseTextLineValidity(const char* name, TextLineValidity* out);

} // namespace text
