#pragma once

#include <cstdint>

namespace display {

struct RColor;

// One edge of a filled region in the rasterizer's sub-pixel units, stored top-down.
struct REdge {
    enum Rule : uint8_t { ruleTwoFill = 0, ruleEvenOdd = 1, ruleNonZero = 2 };

    REdge* next = nullptr;
    REdge* bucketNext = nullptr;
    RColor* fill1 = nullptr;
    RColor* fill2 = nullptr;
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    uint8_t isLine = 0;
    uint8_t rule = ruleTwoFill;
    // +1 when the edge was drawn downward, -1 when it was reversed to be stored top-down.
    int8_t dir = 1;
    int16_t lineStyle = 0;

    static void deleteList(REdge* head);
};

} // namespace display
