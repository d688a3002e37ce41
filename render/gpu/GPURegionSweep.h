#pragma once

#include <cstdint>
#include <vector>

namespace render {

struct GPUEdge;
struct GPUFillRegion;

// Sweeps a region's edges along x and records the spans between them, column by column, as
// trapezoids linked into x-monotone strips.
class GPURegionSweep
{
public:
    // Halving a curve at a column's x stops here even when rounding keeps it from landing on x.
    static constexpr int32_t kMaxCurveSearchDepth = 40;

    struct PointOnEdge
    {
        int32_t y;
        int32_t dx, dy;
    };

    // False when the region has more trapezoids than its 16-bit links can reach.
    static bool run(const std::vector<GPUEdge>& edges, GPUFillRegion& region);
    // Where an edge (monotone in x) passes column x, and its direction there; a curve is halved
    // towards x at most maxDepth times and then answers with the middle of the section it reached.
    static PointOnEdge pointAt(const GPUEdge& edge, int32_t x, int32_t maxDepth = kMaxCurveSearchDepth);
};

} // namespace render
