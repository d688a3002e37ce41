#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpBuffer;

// Variable-length unsigned integers: 7-bit groups, most significant first, the high bit set on
// every byte but the last. Readers saturate at 2^64 - 1.

// Answers the encoding's size (1 to 10); a null destination only measures.
size_t writeVlu(uint64_t value, uint8_t* destination);
// Answers the bytes consumed, or 0. `end` 0 reads without bound: only for bytes this process
// wrote, never for wire data.
size_t readVlu(const uint8_t* source, uint64_t* value, const uint8_t* end);
// The form for received bytes: `end` is required.
size_t readVluChecked(const uint8_t* source, uint64_t* value, const uint8_t* end);
// Reads the length prefix of a field and checks that the field fits before `end`.
size_t readVluLength(const uint8_t* source, uint32_t* length, const uint8_t* end);
int appendVlu(uint64_t value, RtmfpBuffer* buffer);
// Appends length, type and value; on failure the buffer keeps its old length.
int appendOption(uint64_t type, const void* value, uint32_t valueLength, RtmfpBuffer* buffer);

// Reads one option of a list bounded by `end`: answers the bytes consumed (0 for a malformed
// option); the end marker (an empty option) sets `*type` to UINT64_MAX with no value.
size_t readOption(const uint8_t* source, const uint8_t* end, uint64_t* type, const uint8_t** value,
                  uint32_t* valueLength);

} // namespace net
