// The perspective of 3-D layers: the default projection and where a layer's rectangle lands.

#include "display/PerspectiveProjection.h"
#include "render/soft/geometry/ProjectedQuad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace render {
namespace {

using display::SRECT;

display::Matrix4 layerAt(float z)
{
    display::Matrix4 m;
    display::Matrix4::translation(m, true, 0, 0, z);
    return m;
}

TEST(PerspectiveProjectionTest, TheDefaultSeesFiftyFiveDegreesFromTheStageCentre)
{
    const display::PerspectiveProjection projection;
    EXPECT_DOUBLE_EQ(projection.fieldOfView, 55 * M_PI / 180);
    EXPECT_EQ(projection.centre[0], 250);
    EXPECT_EQ(projection.centre[1], 250);
    EXPECT_EQ(projection.halfWidth, 1000);
    EXPECT_EQ(projection.halfHeight, 1000);
    EXPECT_NEAR(projection.focalLength, 1000 / std::tan(55 * M_PI / 360), 0.01);
    EXPECT_TRUE(projection.valid);
    // A copy is recomputed for the same stage and sees the same.
    const display::PerspectiveProjection copy(projection);
    EXPECT_FLOAT_EQ(copy.focalLength, projection.focalLength);
    EXPECT_EQ(copy.halfWidth, 1000);
}

// At the focal distance a layer keeps its size, moved to the projection centre; bounds are rounded
// outwards to multiples of the raster scale. Behind the near plane nothing is left; across it the
// part in front stays; beyond the screen limits the polygon is cut at them.
TEST(PerspectiveProjectionTest, LayersAreCutAtTheNearPlaneAndTheScreenLimits)
{
    display::PerspectiveProjection projection;
    const float focal = projection.focalLength;
    struct Case {
        display::Matrix4 layer;
        SRECT rect;
        bool result;
        SRECT bounds;
        int32_t vertices;
    };
    display::Matrix4 slanted = layerAt(0);
    // z = x: the left half lies behind the eye.
    slanted.at(0, 2) = 1;
    const Case cases[] = {
        {layerAt(focal), {0, 400, 0, 200}, true, {1000, 1400, 1000, 1200}, 4},
        {layerAt(focal), {1, 401, 2, 203}, true, {1000, 1404, 1000, 1204}, 4},
        {layerAt(-500), {0, 400, 0, 200}, true, {0, 0, 0, 0}, 0},
        {layerAt(focal), {-40000, 40000, 0, 100}, true, {-16384, 16384, 1000, 1100}, 4},
        {slanted, {-1000, 1000, 0, 100}, true, {}, 4},
        {layerAt(focal), {}, false, {}, 0},
    };
    for (const Case& c : cases) {
        ProjectedQuad quad;
        SRECT bounds;
        EXPECT_EQ(quad.project(projection, c.layer, c.rect, bounds), c.result);
        EXPECT_EQ(quad.vertexCount, c.vertices) << c.rect.xmin;
        if (&c == &cases[4]) {
            EXPECT_NEAR(projection.minDepth, focal / 20, 0.01) << "cut at the near plane";
            EXPECT_NEAR(projection.maxDepth, 1000, 0.01);
        } else {
            EXPECT_EQ(bounds, c.bounds) << c.rect.xmin;
        }
    }
}

} // namespace
} // namespace render
