#pragma once

#include <string_view>

namespace player {

// Non-empty, shorter than 213 characters, only ASCII letters, digits, "." and "-".
bool isValidApplicationId(std::string_view id);
// Empty, or 40 hexadecimal digits followed by ".1".
bool isValidPublisherId(std::string_view id);

} // namespace player
