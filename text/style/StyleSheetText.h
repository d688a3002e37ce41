#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text {

// One style of style-sheet text: its lower-cased selector and its declarations, property names in
// camel case (font-size becomes fontSize), values as written, in the order first declared.
struct CssStyle {
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;

    void set(const std::string& property, const std::string& value);
};

// The rules of UTF-8 style-sheet text, a style per selector (a later rule for a selector replaces the
// earlier one whole); none for malformed text.
std::optional<std::vector<CssStyle>> parseStyleSheetText(std::string_view text);
// A font-family list as device font names joined by ","; the generic names become "_sans", "_serif"
// and "_typewriter". None when no name is read.
std::optional<std::string> parseCssFontFamily(std::string_view text);
// "#" and up to six hexadecimal digits, then only white space; anything else is 0.
uint32_t parseCssColor(std::string_view text);

} // namespace text
