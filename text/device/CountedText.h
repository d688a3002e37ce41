#pragma once

#include "player/SkellanString.h"

#include <cstring>

namespace text {

// Equal as counted strings: a string without text and an empty one are equal.
inline bool countedEquals(const player::SkellanString& a, const player::SkellanString& b)
{
    return a.length() == b.length() && (a.length() == 0 || std::memcmp(a.text(), b.text(), size_t(a.length())) == 0);
}

} // namespace text
