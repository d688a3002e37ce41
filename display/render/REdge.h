#pragma once

#include <cstdint>

namespace display {

struct RColor;

// How crossing an edge changes coverage: two-fill toggles both fills (the left and right fill of a
// shape edge), even-odd toggles fill1, non-zero adds dir to fill1's winding count.
enum EdgeRule : uint8_t { ruleTwoFill = 0, ruleEvenOdd = 1, ruleNonZero = 2 };

// One straight or quadratic edge of a filled region in sub-pixel units, stored top-down (y0 <= y1).
struct REdge {
    REdge* next = nullptr;
    // Valid only during the pass that bucketed the edge.
    REdge* bucketNext = nullptr;
    RColor* fill1 = nullptr;
    RColor* fill2 = nullptr;
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    uint8_t isLine = 1;
    uint8_t rule = ruleEvenOdd;
    // +1 when the edge was drawn downward, -1 when it was reversed to be stored top-down.
    int8_t dir = 1;

    // A straight edge keeps its control point at the midpoint of its ends.
    static REdge line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, RColor* fill, uint8_t rule, int8_t dir);
    static void deleteList(REdge* head);
};

} // namespace display
