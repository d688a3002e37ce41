#include "player/CStringFunctions.h"

#include <cstring>

#include "player/SystemMemory.h"

namespace player {

namespace {

constexpr std::array<std::uint8_t, 256> makeFoldTable(char first, char last)
{
    std::array<std::uint8_t, 256> table{};
    for (int c = first; c <= last; ++c)
        table[c] = 0x20;
    return table;
}

char16_t upperAscii16(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

}  // namespace

constexpr std::array<std::uint8_t, 256> kLowerCaseFold = makeFoldTable('A', 'Z');
constexpr std::array<std::uint8_t, 256> kUpperCaseFold = makeFoldTable('a', 'z');

char* duplicateCString(const char* text)
{
    if (!text)
        return nullptr;
    return duplicateBytes(text, std::strlen(text));
}

char* duplicateBytes(const char* bytes, std::size_t count)
{
    if (!bytes)
        return nullptr;
    auto* copy = static_cast<char*>(systemAlloc(count + 1));
    std::memcpy(copy, bytes, count);
    copy[count] = '\0';
    return copy;
}

char* concatCStrings(const char* first, const char* second)
{
    if (!first || !second)
        return nullptr;
    std::size_t firstLength = std::strlen(first);
    std::size_t secondLength = std::strlen(second);
    auto* joined = static_cast<char*>(systemAlloc(firstLength + secondLength + 1));
    std::memcpy(joined, first, firstLength);
    std::memcpy(joined + firstLength, second, secondLength + 1);
    return joined;
}

int compareNoCase(const char* a, const char* b)
{
    return compareNoCaseN(a, b, static_cast<std::size_t>(-1));
}

int compareNoCaseN(const char* a, const char* b, std::size_t count)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (std::size_t i = 0; i < count; ++i) {
        int left = foldToLower(static_cast<unsigned char>(a[i]));
        int right = foldToLower(static_cast<unsigned char>(b[i]));
        if (left != right)
            return left - right;
        if (!left)
            break;
    }
    return 0;
}

bool equalsNoCase(const char* a, const char* b)
{
    return a && b && compareNoCase(a, b) == 0;
}

bool equalsWithCase(const char* a, const char* b, bool caseSensitive)
{
    if (!a || !b)
        return false;
    return caseSensitive ? std::strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

const char* skipPrefix(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text) {
        if (*text != *prefix)
            return nullptr;
    }
    return text;
}

const char* skipPrefixNoCase(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text) {
        if (foldToUpper(static_cast<unsigned char>(*text)) != foldToUpper(static_cast<unsigned char>(*prefix)))
            return nullptr;
    }
    return text;
}

const char16_t* skipPrefix16(const char16_t* text, const char* prefix)
{
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text) {
        if (*text != static_cast<unsigned char>(*prefix))
            return nullptr;
    }
    return text;
}

const char16_t* skipPrefixNoCase16(const char16_t* text, const char* prefix)
{
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text) {
        if (upperAscii16(*text) != upperAscii16(static_cast<unsigned char>(*prefix)))
            return nullptr;
    }
    return text;
}

const char* skipLeadingSlashes(const char* text)
{
    if (!text)
        return nullptr;
    for (int i = 0; i < 2 && *text == '/'; ++i)
        ++text;
    return text;
}

const char* findChar(const char* text, char c)
{
    if (!text || !c)
        return nullptr;
    return std::strchr(text, c);
}

int indexOfChar(const char* text, char c)
{
    const char* found = findChar(text, c);
    return found ? static_cast<int>(found - text) : -1;
}

const char* findLastChar(const char* text, char c)
{
    if (!text || !c)
        return nullptr;
    return std::strrchr(text, c);
}

const char* findSubstring(const char* text, const char* needle)
{
    if (!text)
        return nullptr;
    if (!needle || !*needle)
        return text;
    return std::strstr(text, needle);
}

const char* findSubstringNoCase(const char* text, const char* needle)
{
    if (!text)
        return nullptr;
    if (!needle || !*needle)
        return text;
    std::size_t needleLength = std::strlen(needle);
    for (const char* start = text; *start; ++start) {
        if (compareNoCaseN(start, needle, needleLength) == 0)
            return start;
    }
    return nullptr;
}

std::int32_t parseDecimalInteger(const char* text)
{
    if (!text)
        return 0;
    bool negative = *text == '-';
    if (negative)
        ++text;
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<std::uint32_t>(*text - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::int32_t parseDecimalInteger16(const char16_t* text)
{
    if (!text)
        return 0;
    bool negative = *text == u'-';
    if (negative)
        ++text;
    std::uint32_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text)
        value = value * 10 + static_cast<std::uint32_t>(*text - u'0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

char hexDigitChar(int value)
{
    return "0123456789ABCDEF"[value & 0xF];
}

int hexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isHexDigit(int c)
{
    return hexDigitValue(c) >= 0;
}

int parseHexByte(int high, int low, std::uint8_t* out)
{
    int highValue = hexDigitValue(high);
    if (highValue < 0)
        return 0;
    int lowValue = hexDigitValue(low);
    if (lowValue < 0)
        return 1;
    if (out)
        *out = static_cast<std::uint8_t>(highValue * 16 + lowValue);
    return 2;
}

}  // namespace player
