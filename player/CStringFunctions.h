#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Free functions on NUL-terminated 8-bit texts. Every text returned here is newly allocated from
// the system allocator and is the caller's to release with systemFree.
namespace player {

// XOR masks for ASCII case folding; bytes of 0x80 and above are never folded.
extern const std::array<std::uint8_t, 256> kLowerCaseFold;
extern const std::array<std::uint8_t, 256> kUpperCaseFold;

inline unsigned char foldToLower(unsigned char c) { return c ^ kLowerCaseFold[c]; }
inline unsigned char foldToUpper(unsigned char c) { return c ^ kUpperCaseFold[c]; }

char* duplicateCString(const char* text);
char* duplicateBytes(const char* bytes, std::size_t count);
char* concatCStrings(const char* first, const char* second);

bool equalsNoCase(const char* a, const char* b);
bool equalsWithCase(const char* a, const char* b, bool caseSensitive);
int compareNoCase(const char* a, const char* b);
int compareNoCaseN(const char* a, const char* b, std::size_t count);

const char* skipPrefix(const char* text, const char* prefix);
const char* skipPrefixNoCase(const char* text, const char* prefix);
const char16_t* skipPrefix16(const char16_t* text, const char* prefix);
const char16_t* skipPrefixNoCase16(const char16_t* text, const char* prefix);
const char* skipLeadingSlashes(const char* text);

const char* findChar(const char* text, char c);
int indexOfChar(const char* text, char c);
const char* findLastChar(const char* text, char c);
const char* findSubstring(const char* text, const char* needle);
const char* findSubstringNoCase(const char* text, const char* needle);

std::int32_t parseDecimalInteger(const char* text);
std::int32_t parseDecimalInteger16(const char16_t* text);

char hexDigitChar(int value);
int hexDigitValue(int c);
bool isHexDigit(int c);
// 0: high is no hex digit; 1: low is none; 2: both are, and the byte is stored.
int parseHexByte(int high, int low, std::uint8_t* out);

}  // namespace player
