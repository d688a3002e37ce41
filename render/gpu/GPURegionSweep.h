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
    // False when the region has more trapezoids than its 16-bit links can reach.
    static bool run(const std::vector<GPUEdge>& edges, GPUFillRegion& region);
};

} // namespace render
