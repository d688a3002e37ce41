#pragma once

#include <cstdint>

namespace fonts {

// Bounds of 16.16 points; valid once a point was added (xMax >= xMin).
struct FixedBox
{
    int32_t xMin, yMin, xMax, yMax;

    void reset()
    {
        xMin = yMin = 0x7fffffff;
        xMax = yMax = INT32_MIN;
    }
    void addPoint(int32_t x, int32_t y)
    {
        if (x < xMin)
            xMin = x;
        if (x > xMax)
            xMax = x;
        if (y < yMin)
            yMin = y;
        if (y > yMax)
            yMax = y;
    }
    bool isValid() const { return xMax >= xMin && yMax >= yMin; }
};

// Twice the signed area of closed outlines; negative means clockwise with y up.
struct WindingAccumulator
{
    int64_t sum;

    // Saturates: only the sign matters, and hostile outlines can exceed 64 bits.
    void addSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        const __int128 total = __int128{sum} + __int128{x0} * y1 - __int128{x1} * y0;
        sum = total > INT64_MAX ? INT64_MAX : total < INT64_MIN ? INT64_MIN : int64_t(total);
    }
};

} // namespace fonts
