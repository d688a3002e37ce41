#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::host {

// Appends the UTF-8 form of a code point (at most 0x10FFFF). The one encoder the layers above
// share for text they build from code points.
void appendUtf8(std::string& out, uint32_t codePoint);

// NSString's two faces: UTF-16 units from UTF-8 (a bad byte becomes U+FFFD) and back (a lone
// surrogate becomes U+FFFD).
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

} // namespace platform::host
