#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::host {

// Text between UTF-16 (machine order) and Windows code pages, through the C library's
// converters. A code page the converters do not know converts as Mac Roman; a character
// without a form on the other side becomes "?". Empty only when no converter exists at all.
std::optional<std::u16string> decodeCodePage(const uint8_t* bytes, size_t length, int32_t codePage);
std::optional<std::string> encodeCodePage(const char16_t* units, size_t count, int32_t codePage);

} // namespace platform::host
