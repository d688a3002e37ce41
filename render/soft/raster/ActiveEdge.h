#pragma once

#include <cstdint>

namespace display {
struct RColor;
}

namespace render {

using display::RColor;

enum EdgeStepKind : uint8_t {
    stepVertical = 0,
    stepLineFixed = 1,
    stepCurveFixed = 2,
    stepCurveFixedExact = 3,
    stepLineFloat = 4,
    stepCurveFloat = 5,
    stepCurveFloatExact = 6,
};

// An edge in the active list of one sub-scanline. Fixed-point accumulators are 64-bit so that far-off
// or very wide edges step without overflow; in range they give the same integers as 32 bits. What
// every sub-row reads and a fixed-point line's step come first, within one cache line; the curve and
// floating-point state follows.
struct RActiveEdge {
    RActiveEdge* next;
    RActiveEdge* prev;
    int32_t x;
    int32_t yEnd;
    int64_t xAcc;
    int64_t dx;
    RColor* fill1;
    RColor* fill2;
    int32_t stepsLeft;
    int8_t dir;
    uint8_t edgeClass;
    uint8_t rule;
    uint8_t stepKind;
    int64_t yAcc;
    int64_t dy;
    int64_t ddx;
    int64_t ddy;
    float fxAcc;
    float fyAcc;
    float fdx;
    float fdy;
    float fddx;
    float fddy;
};

} // namespace render
