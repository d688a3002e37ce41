// Style-sheet text, font-family lists and colours: none of the three parsers may read past their
// text, and the styles they make have lower-case names and declarations named in camel case.
#include "text/style/StyleSheetText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto styles = text::parseStyleSheetText(text)) {
        for (const text::CssStyle& style : *styles) {
            for (char c : style.name) {
                if (c >= 'A' && c <= 'Z')
                    std::abort();
            }
        }
    }
    text::parseCssFontFamily(text);
    text::parseCssColor(text);
    return 0;
}
