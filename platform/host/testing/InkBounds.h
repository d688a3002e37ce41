#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::host::testing {

// The rows and columns of a width × height picture where inked(x, y) holds: left, top, right,
// bottom (exclusive); {width, height, 0, 0} when nothing is inked.
template <typename Inked>
std::vector<int32_t> inkBounds(int32_t width, int32_t height, Inked inked)
{
    int32_t left = width, top = height, right = 0, bottom = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!inked(x, y))
                continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    return {left, top, right, bottom};
}

} // namespace platform::host::testing
