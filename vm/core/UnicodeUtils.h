#pragma once

#include <cstdint>

namespace vm {

// Whole-buffer conversions run in counting mode when the output is null.

// Answers the byte count, or -1 when the output is too small. Lone
// surrogates become U+FFFD.
int32_t Utf16ToUtf8(const char16_t* units, int32_t unitCount, uint8_t* out, int32_t outCapacity);

// Answers the unit count, or -1 on a strict failure or a full output.
// Lenient mode takes an undecodable byte as its Latin-1 character.
int32_t Utf8ToUtf16(const uint8_t* bytes, int32_t byteCount, char16_t* out, int32_t outCapacity, bool strict);

// The sequence length (1-6), or 0 when the bytes do not start a valid
// sequence; five- and six-byte forms only with allowLongForms.
int32_t Utf8DecodeOne(const uint8_t* bytes, int32_t byteCount, uint32_t& codePoint, bool allowLongForms);

// Bytes written (1-6), or 0 for code points of 2^31 and above.
int32_t Utf8EncodeOne(uint32_t codePoint, uint8_t* out);

} // namespace vm
