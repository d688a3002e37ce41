#pragma once

#include <string>
#include <string_view>

namespace text {

// UTF-8 and UTF-16 conversions of the text field engine: malformed bytes and lone surrogates
// become U+FFFD, so outside text never stops a conversion.
class Utf16Text
{
public:
    static std::u16string fromUtf8(std::string_view bytes);
    static std::string toUtf8(std::u16string_view units);
};

} // namespace text
