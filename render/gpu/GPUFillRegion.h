#pragma once

#include <cstdint>
#include <vector>

namespace render {

// The area between two boundary edges over one column of the sweep. Corners: (left x, first
// boundary's y), (right x, first's y), (right x, second's y), (left x, second's y); the first
// boundary is the upper one.
struct GPUTrapezoid
{
    static constexpr uint16_t kNone = 0xFFFF;

    int32_t xa = 0, ya = 0, xb = 0, yb = 0, xc = 0, yc = 0, xd = 0, yd = 0;
    uint16_t prev = kNone;
    uint16_t next = kNone;
    int32_t secondEdge = -1;
    int32_t firstEdge = -1;
    int32_t cornerPoint = -1;
};

// Everything one fill style of a shape covers: its edges, the sweep's trapezoids and the triangles.
struct GPUFillRegion
{
    struct CachedIntersection
    {
        int32_t edgeA = -1;
        int32_t edgeB = -1;
        float points[4][2] = {};
        int32_t count = 0;
    };

    GPUFillRegion(int32_t index, bool rule) : fillIndex(index), evenOdd(rule) {}

    int32_t fillIndex;
    bool evenOdd;
    std::vector<uint16_t> edges;
    std::vector<GPUTrapezoid> trapezoids;
    // Three point indices per triangle.
    std::vector<uint16_t> triangles;
    uint32_t indexBuffer = 0;
    bool indexBufferFilled = false;
    CachedIntersection intersectionCache[16];
};

} // namespace render
