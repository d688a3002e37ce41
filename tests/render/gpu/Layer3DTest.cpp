#include "render/gpu/Layer3D.h"

#include <gtest/gtest.h>

namespace {

// A layer's frame grows outwards to whole blocks, on both sides of the origin; an aligned frame,
// an empty one and an alignment of 1 or less stay as they are.
TEST(Layer3DTest, PrepareAlignsTheFrameOutwards)
{
    struct Case {
        int32_t alignment;
        display::SRECT frame, aligned;
    };
    const Case cases[] = {
        {8, {3, 21, 9, 16}, {0, 24, 8, 16}},
        {8, {-3, 5, -17, -9}, {-8, 8, -24, -8}},
        {16, {16, 32, 0, 48}, {16, 32, 0, 48}},
        {1, {3, 21, 9, 17}, {3, 21, 9, 17}},
        {0, {-3, 5, 1, 2}, {-3, 5, 1, 2}},
    };
    for (const Case& c : cases) {
        render::Layer3D layer;
        display::SRECT frame = c.frame;
        layer.prepare(c.alignment, frame, 0);
        EXPECT_EQ(frame, c.aligned) << c.alignment << ": " << c.frame.xmin << ", " << c.frame.xmax;
    }
    render::Layer3D layer;
    display::SRECT empty;
    layer.prepare(8, empty, render::Layer3D::kInto3DTarget);
    EXPECT_TRUE(empty.isEmpty());
}

} // namespace
