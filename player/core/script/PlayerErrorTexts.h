#pragma once

#include <cstdint>
#include <string>

namespace player {

// The message of one of the player's own runtime errors (2000 and up), or null.
const char* playerErrorText(int32_t errorId, int32_t language);
// The language table's code of an index ("en" is the only one).
const char* playerErrorLanguageCode(int32_t language);

// Fills a message: "%1".."%8" become their argument (nothing for a missing one), "%" with any
// other character drops both, a final "%" stays.
std::string fillErrorPlaceholders(const std::string& text, const std::string* const* arguments, int32_t count);

} // namespace player
