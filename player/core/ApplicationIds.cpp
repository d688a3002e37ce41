#include "player/core/ApplicationIds.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace player {

bool isValidApplicationId(std::string_view id)
{
    if (id.empty() || id.size() >= 213)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (uint8_t(c) < 0x80 && std::isalnum(static_cast<unsigned char>(c))) || c == '.' || c == '-';
    });
}

bool isValidPublisherId(std::string_view id)
{
    if (id.empty())
        return true;
    if (id.size() != 42 || id.substr(40) != ".1")
        return false;
    return std::all_of(id.begin(), id.begin() + 40, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace player
