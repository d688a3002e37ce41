#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// Where a piece of 8-bit or 16-bit text came from.
enum TextEncoding : uint32_t {
    utf8Encoding = 0,
    utf16Swapped = 1,
    utf16Native = 2,
    windowsLatinOwnTable = 3,
    macRomanEncoding = 4,
    windowsLatinEncoding = 5,
    systemCodePage = 6,
};

size_t utf16Length(const char16_t* units);
char16_t* utf16Copy(char16_t* dst, const char16_t* src);
int utf16Compare(const char16_t* a, const char16_t* b);
int utf16CompareN(const char16_t* a, const char16_t* b, size_t n);
int utf16CompareNoCaseN(const char16_t* a, const char16_t* b, size_t n);
void utf16ToUpperInPlace(char16_t* units);
void utf16ToLowerInPlace(char16_t* units);

// Bytes written (1-4), or 0 when they would pass dstEnd. A high surrogate followed by a low one
// in nextUnit is one character; the caller then skips nextUnit.
size_t encodeUtf8Char(char16_t unit, char16_t nextUnit, char* dst, const char* dstEnd);
size_t utf16ToUtf8Units(const char16_t* units, size_t count, char* out, size_t capacity);
// The decoder keeps the reference converter's table: continuation bytes are not checked, so a
// stray one reads as Latin-1 and overlong forms read as their value. Text is compared for
// security only after it went through here.
size_t utf8ToUtf16Units(const char* text, size_t length, char16_t* out, size_t capacity);
// Null where a non-empty text gave no units.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
// Null where the conversion gave no bytes; empty input gives an empty text.
std::optional<std::string> utf16ToUtf8(std::u16string_view units, bool swap);

uint32_t detectTextEncoding(const uint8_t* bytes, size_t length);
// Encodings 1 and 2 read the bytes as 16-bit units up to a zero unit.
std::string convertToUtf8(std::string_view text, uint32_t encoding, uint32_t flag);
bool isAsciiText(std::string_view text);
std::optional<std::string> toUtf8ForVersion(const char* text, int32_t version, uint32_t encoding, uint32_t flag);
std::optional<std::string> toCodePageForVersion(const char* text, int32_t version, uint32_t flag);
std::string decodeVariableText(const char* text, int32_t version, bool useCodepage);

// The system code page (Mac Roman, or Windows-1252 with bit 0 of flag) to and from UTF-8;
// characters the code page lacks become '?'.
std::string codePageToUtf8(std::string_view text, uint32_t encoding, uint32_t flag);
std::string convertUtf8ToCodePage(std::string_view utf8, uint32_t flag);

} // namespace net
