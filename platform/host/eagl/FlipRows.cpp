#include "platform/host/eagl/FlipRows.h"

#include <algorithm>
#include <cstddef>

namespace platform::eagl {

void flipRowsVertically(uint32_t* pixels, int32_t wordsPerRow, int32_t rows, int32_t rowBytes)
{
    if (!pixels || wordsPerRow <= 0)
        return;
    auto* base = reinterpret_cast<uint8_t*>(pixels);
    for (int32_t i = 0; i < rows / 2; ++i) {
        auto* top = reinterpret_cast<uint32_t*>(base + std::ptrdiff_t(i) * rowBytes);
        auto* bottom = reinterpret_cast<uint32_t*>(base + std::ptrdiff_t(rows - 1 - i) * rowBytes);
        std::swap_ranges(top, top + wordsPerRow, bottom);
    }
}

} // namespace platform::eagl
