#pragma once

#include <cstdint>

namespace vm {

// The bytes of an 8-byte word (first byte lowest) that end a run of plain string text in JSON: a
// control character, the double quote and the backslash, each flagged in its high bit. A flag can
// be set wrongly only above a byte that is rightly flagged, so the lowest flag is exact.
inline uint64_t jsonStringStopBytes(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint64_t quote = word ^ (kOnes * '"');
    uint64_t backslash = word ^ (kOnes * '\\');
    uint64_t flags = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
    return flags & 0x8080808080808080ull;
}

} // namespace vm
