#include "RecordingRasterizer.h"

#include "display/CurveSegment.h"
#include "display/SObject.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

using namespace display;

struct RecordingSurface : DirectSurface {
    std::vector<std::pair<SRECT, uint32_t>> fills;
    int32_t width() const override { return 1000; }
    int32_t height() const override { return 1000; }
    bool fillRect(const SRECT& pixels, uint32_t colour) override
    {
        fills.emplace_back(pixels, colour);
        return true;
    }
};

struct SurfaceRasterizer : RecordingRasterizer {
    RecordingSurface surface;
    DirectSurface* directSurface() override { return &surface; }
};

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
        bool direct;
    };
    for (const Case c : {Case {16, false, true}, Case {17, false, false}, Case {2, true, false}}) {
        SObject object;
        object.flags |= SObject::Visible;
        buildRects(object, c.rects, c.shared);
        SurfaceRasterizer rasterizer;
        RenderPass pass(nullptr, &rasterizer, nullptr, {0, 1000, 0, 1000});
        object.update(pass, RenderTransform(), nullptr, 0);
        EXPECT_EQ(rasterizer.added.empty(), c.direct) << c.rects;
        EXPECT_EQ(rasterizer.surface.fills.size(), c.direct ? size_t(c.rects) : 0u) << c.rects;
        if (c.direct) {
            EXPECT_EQ(rasterizer.surface.fills[0].first, (SRECT {0, 10, 0, 40}));
            EXPECT_EQ(rasterizer.surface.fills[0].second, 0xff000000u);
        }
    }
}

} // namespace
} // namespace displaytest
