#include "render/gpu/GPURegionSweep.h"

#include "render/gpu/GPUEdge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// An arch 2^30 twips wide whose x grows evenly along it (y = x (2^30 - x) / 2^30), searched at a
// third of its width, where no halving lands exactly: the search stops at its depth with the middle
// of the section it reached, a point of the curve that comes closer with every level allowed.
TEST(GPURegionSweepTest, TheCurveSearchStopsAtItsDepthWithAPointOfTheCurve)
{
    render::GPUEdge arch;
    arch.x1 = 1 << 30;
    arch.cx = 1 << 29;
    arch.cy = 1 << 29;
    const int32_t x = (1 << 30) / 3;
    const double exact = double(x) * ((1 << 30) - double(x)) / (1 << 30);

    EXPECT_EQ(render::GPURegionSweep::pointAt(arch, x, 0).y, 1 << 28) << "the middle of the whole arch";
    double previous = std::fabs((1 << 28) - exact);
    for (int32_t depth : {4, 8, 16}) {
        const render::GPURegionSweep::PointOnEdge point = render::GPURegionSweep::pointAt(arch, x, depth);
        const double error = std::fabs(point.y - exact);
        EXPECT_LT(error, previous) << depth;
        EXPECT_GT(point.dx, 0) << depth;
        previous = error;
    }
    // Whole-twip halvings round down a little at each level.
    EXPECT_NEAR(render::GPURegionSweep::pointAt(arch, x).y, exact, 8);
}

} // namespace
