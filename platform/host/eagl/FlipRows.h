#pragma once

#include <cstdint>

namespace platform::eagl {

// Swaps row i with row (rows - 1 - i): GL reads pixels back bottom row first. Each row is
// wordsPerRow 32-bit pixels; rows are rowBytes apart (padding after a row is left alone).
void flipRowsVertically(uint32_t* pixels, int32_t wordsPerRow, int32_t rows, int32_t rowBytes);

} // namespace platform::eagl
