#pragma once

#include "player/SkellanString.h"

#include <cstdint>
#include <cstring>

namespace text {

// Equal as counted strings: a string without text and an empty one are equal.
inline bool countedEquals(const player::SkellanString& a, const player::SkellanString& b)
{
    return a.length() == b.length() && (a.length() == 0 || std::memcmp(a.text(), b.text(), size_t(a.length())) == 0);
}

// The longest prefix of at most limit bytes that does not end inside a UTF-8 character: a cut
// through a sequence backs up to its lead byte. Bytes that are not UTF-8 are cut where asked.
inline int32_t utf8PrefixLength(const char* text, int32_t length, int32_t limit)
{
    if (length <= limit)
        return length;
    constexpr int32_t kLongestTail = 3;
    int32_t cut = limit;
    while (cut > 0 && limit - cut < kLongestTail && (uint8_t(text[cut]) & 0xC0) == 0x80)
        --cut;
    return (uint8_t(text[cut]) & 0xC0) == 0xC0 ? cut : limit;
}

// Cuts the string to at most limit bytes on a UTF-8 character boundary.
inline void truncateUtf8(player::SkellanString& string, int32_t limit)
{
    if (string.length() > limit)
        string.truncate(utf8PrefixLength(string.text(), string.length(), limit));
}

} // namespace text
