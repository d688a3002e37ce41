#include "ObservedRasterizer.h"

#include "display/CurveSegment.h"
#include "display/SObject.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/REdge.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

using namespace display;

// An object whose cache holds count rectangles, each with its own solid fill unless shared.
void buildRects(SObject& object, int count, bool shareColour)
{
    EdgeBuilder builder(nullptr, nullptr, &object.edges);
    for (int i = 0; i < count; ++i) {
        if (i == 0 || !shareColour) {
            auto* fill = new RColor;
            fill->setColorARGB(0xff000000u | uint32_t(i));
            fill->next = object.colors;
            object.colors = fill;
        }
        builder.fill0 = object.colors;
        builder.fillRule = ruleNonZero;
        CurveSegment side;
        side.setLine({i * 20, 0}, {i * 20, 40});
        builder.addCurve(side);
        side.setLine({i * 20 + 10, 40}, {i * 20 + 10, 0});
        builder.addCurve(side);
    }
    object.deviceBounds = {0, count * 20, 0, 40};
}

TEST(DirectFill, AtMostSixteenRectanglesWithTheirOwnFills)
{
    struct Case {
        int rects;
        bool shared;
        bool blended;
        bool direct;
    };
    for (const Case c : {Case {16, false, false, true}, Case {17, false, false, false}, Case {2, true, false, false},
                         Case {2, false, true, false}}) {
        // Device units are pixels without a display list.
        ObservedRasterizer rasterizer(1, 400, 60);
        rasterizer.surface.platformSurface = true;
        SObject object;
        object.flags |= SObject::Visible;
        buildRects(object, c.rects, c.shared);
        RenderPass pass(nullptr, &rasterizer, nullptr, {0, 1000, 0, 1000});
        RenderTransform rt;
        // Inside a multiply layer the rectangles must be composited with the layer.
        if (c.blended)
            rt.stack.push(3, nullptr);
        object.update(pass, rt, nullptr, 0);
        EXPECT_EQ(rasterizer.added.empty(), c.direct) << c.rects;
        // Filled at once when direct; otherwise waiting for the pass to paint.
        EXPECT_EQ(rasterizer.surface.pixel(5, 20), c.direct ? 0xff000000u : 0u) << c.rects;
        EXPECT_EQ(rasterizer.surface.pixel(15, 20), 0u) << c.rects;
        EXPECT_EQ(rasterizer.surface.pixel(305, 20), c.direct ? 0xff00000fu : 0u) << c.rects;
        EXPECT_EQ(rasterizer.surface.pixel(5, 40), 0u) << c.rects;
    }
}

} // namespace
} // namespace displaytest
