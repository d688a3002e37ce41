#pragma once

// The style sheet text of first-generation content: the parser behind class 113 and the
// white-space and comment skipper the script API's style sheets share.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace legacy {

// The first position at or after `position` that is neither white space (tab, line feed, carriage
// return, space) nor inside a "/* */" comment; an unterminated comment runs to the end.
std::size_t legacyCssSkip(std::string_view text, std::size_t position);

// One selector's object of the parsed result with its properties in declaration order; names
// are already converted ("font-size" gives "fontSize").
struct LegacyStyleSelector {
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;
};

// The selectors in the order they were read (a later one of the same name replaces the earlier
// one's object); nothing on a syntax error. Content of version 8 and later skips comments inside
// declarations and ends a rule at a "}" there.
std::optional<std::vector<LegacyStyleSelector>> parseLegacyStyleText(std::string_view text, int contentVersion);

// A font-family list as the player's font names: quotes dropped, the generic families as the
// device font names, joined with "," and no spaces.
std::string convertLegacyFontFamilies(std::string_view list);

// "#" and exactly six hexadecimal digits as 0xRRGGBB; nothing for any other text.
std::optional<unsigned> parseLegacyStyleColor(std::string_view text);

}  // namespace legacy
