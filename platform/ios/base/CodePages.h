#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Conversions between UTF-8 and the 8-bit code pages of the script API and the legacy engine.
// They never fail outward: characters a code page lacks become "?".
namespace codepages {

// Code-page types of the conversions (the networking layer's numbering).
constexpr int kTypeWindowsLatin = 3;
constexpr int kTypeLatin = 5;
constexpr int kTypeSystem = 6;

// Empty stays empty, pure ASCII is copied, anything else goes through utf8ToLatinOrRoman(type 6).
std::string convertUtf8ToCodePage(std::string_view utf8, bool latinFlag);
// The Windows-1252 path; the Mac Roman one (latinFlag clear, other types) waits for the string
// encodings of the Foundation stand-in and answers empty.
std::string utf8ToLatinOrRoman(std::string_view utf8, int type, bool latinFlag);
// Type 3: Windows-1252 to UTF-8 byte by byte (the NUL included); other types answer empty until
// the Foundation string encodings exist.
std::string convertCodePageTypeToUtf8(std::string_view text, int type, bool latinFlag);

} // namespace codepages

// The four bytes of a type or creator code, most significant first.
std::string fourCharCodeToString(uint32_t code);

// Bytes for names and identifiers only, never for keys: seeded from the media clock and the
// free space of the root volume.
bool fillPseudoRandomBytes(uint8_t* buffer, size_t length);

} // namespace platform
