#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ios>

namespace render::testing {

// Whether every channel of two 0xRRGGBB colours is within the tolerance.
inline bool nearColour(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

struct FrameComparison
{
    int compared = 0;
    int wrong = 0;
};

// Compares a drawn frame with a reference (both as 0xRRGGBB accessors) where no edge runs: at
// pixels whose 3 x 3 neighbourhood is one colour (±2) in the reference and that skip does not
// exclude, every channel within ±2. The first five differences are reported as failures.
template <typename Reference, typename Drawn, typename Skip>
FrameComparison compareInteriors(int width, int height, Reference expected, Drawn drawn, Skip skip)
{
    constexpr int kTolerance = 2;
    FrameComparison result;
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            bool interior = !skip(x, y);
            for (int dy = -1; dy <= 1 && interior; ++dy) {
                for (int dx = -1; dx <= 1 && interior; ++dx)
                    interior = nearColour(expected(x + dx, y + dy), expected(x, y), kTolerance);
            }
            if (!interior)
                continue;
            ++result.compared;
            if (!nearColour(drawn(x, y), expected(x, y), kTolerance) && result.wrong++ < 5)
                ADD_FAILURE() << "at (" << x << ", " << y << ") " << std::hex << drawn(x, y) << " instead of " << expected(x, y);
        }
    }
    return result;
}

} // namespace render::testing
