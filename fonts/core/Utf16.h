#pragma once

#include <cstdint>

namespace fonts {

constexpr int32_t kUtf16End = -1;
constexpr int32_t kUtf16Unpaired = -2;

// The code point at *index, advancing it; kUtf16End at or past count. An unpaired surrogate is
// skipped together with the low surrogates right after it and gives kUtf16Unpaired.
int32_t decodeUtf16(const uint16_t* units, int32_t* index, int32_t count);

} // namespace fonts
