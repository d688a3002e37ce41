#pragma once

#include <cstdint>

namespace render {

// One straight or quadratic segment of a shape after splitting, stored with x0 <= x1 (ties: y0 <= y1).
struct GPUEdge
{
    enum Flag : uint16_t {
        kStraight = 0x01,
        kStroked = 0x02,
        kReversed = 0x04,
        kOpenStart = 0x08,
        kOpenEnd = 0x10,
        // Set: the edge counts -1 in the non-zero rule.
        kNegativeWinding = 0x20,
    };

    int32_t x0 = 0, y0 = 0;
    int32_t x1 = 0, y1 = 0;
    // Equal to the start point on straight edges.
    int32_t cx = 0, cy = 0;
    uint16_t flags = 0;
    uint16_t pointCount = 0;
    int32_t firstPoint = 0;

    bool straight() const { return flags & kStraight; }
    // y on the true edge at x, in float; x is clamped to the edge's range.
    float yAt(float x) const;
};

} // namespace render
