#pragma once

#include <cstdint>

namespace display {

// Reduces `count` rows of `width` premultiplied words (count a power of two, width a multiple of it)
// by repeated 2 x 2 box averaging with truncation; the result row is left at the start of rows and
// holds width / count words.
void reduceRowBlock(uint32_t* rows, int32_t width, int32_t count);

} // namespace display
