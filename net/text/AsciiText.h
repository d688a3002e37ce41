#pragma once

#include <string_view>

namespace net {

// ASCII-only case and digit tests: URL schemes, hosts and markup compare this way whatever the
// text's encoding.
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// 0-15, or -1 for a character that is no hex digit.
inline int hexDigitValue(char c)
{
    if (isAsciiDigit(c))
        return c - '0';
    c = lowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

inline bool beginsNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(prefix[i]))
            return false;
    return true;
}

inline bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && beginsNoCase(a, b); }

// The text after prefix, or null.
inline const char* skipPrefixNoCase(const char* text, std::string_view prefix)
{
    return beginsNoCase(text, prefix) ? text + prefix.size() : nullptr;
}

} // namespace net
