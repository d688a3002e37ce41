#pragma once

#include <cstdint>

namespace render {

struct RColor;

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
    // +1 or -1: the direction the edge was drawn in, for ruleNonZero.
    int8_t dir = 1;

    // A straight edge keeps its control point at the midpoint of its ends.
    static REdge line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, RColor* fill, uint8_t rule, int8_t dir);
};

// What a drawn object caches and hands to a pass: its edges and the fills they reference.
struct EEdgeList {
    REdge* edges = nullptr;
    RColor* colours = nullptr;
};

// Curves may span at most this many sub-scanlines: twice the height indexes the 513-entry step tables.
constexpr int32_t maxCurveHeight = 256;

} // namespace render
