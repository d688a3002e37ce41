#include "render/soft/raster/FillPainter.h"

#include "RasterFixtures.h"

#include <gtest/gtest.h>

namespace render {
namespace {

// Stands in for glyph coverage and shaders: records what it is asked and paints half-transparent green.
class RecordingFillPainter final : public FillPainter {
 public:
    void paintSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer) override
    {
        spans.push_back({fill.kind, x0, x1});
        overSolid(green, buffer, x1 - x0);
    }
    LanePixel paintPixel(RColor& fill, int32_t, const LanePixel& below) override
    {
        ++pixels;
        lastKind = fill.kind;
        return overPixel(green, below);
    }
    void blendShaderSpan(const LanePixel*, LanePixel*, int32_t, bool) override {}

    struct Span {
        uint8_t kind;
        int32_t x0;
        int32_t x1;
    };
    const LanePixel green{0, 128, 0, 128};
    std::vector<Span> spans;
    int pixels = 0;
    uint8_t lastKind = 0;
};

TEST(FillPainterTest, GlyphAndShaderFillsPaintThroughThePainter)
{
    RecordingFillPainter painter;
    RasterServices services;
    services.fillPainter = &painter;
    for (uint8_t kind : {RColor::kindGreyGlyph, RColor::kindShader, RColor::kindSubpixelGlyph}) {
        painter.spans.clear();
        testing::Scene scene(FormatAlpha32, 8, 2, 4, services);
        RColor& red = scene.solid(255, 0, 0, 255);
        auto below = testing::polygonEdges({{0, 0}, {32, 0}, {32, 8}, {0, 8}}, &red, ruleEvenOdd);
        scene.add(below, red);
        int token = 7;
        RColor painted;
        setPainterFill(painted, kind, &token, true);
        buildCache(painted, &scene.context);
        auto edges = testing::polygonEdges({{4, 0}, {18, 0}, {18, 8}, {4, 8}}, &painted, ruleEvenOdd);
        scene.add(edges, painted);
        scene.paint();
        ASSERT_FALSE(painter.spans.empty()) << int(kind);
        EXPECT_EQ(painter.spans[0].kind, kind);
        EXPECT_EQ(painter.spans[0].x0, 1);
        EXPECT_EQ(painter.spans[0].x1, 4);
        EXPECT_EQ(scene.surface.pixel(2, 0), overPixel(painter.green, {0, 0, 255, 255}).packed());
        EXPECT_EQ(scene.surface.pixel(6, 0), 0xffff0000u);
        EXPECT_GT(painter.pixels, 0) << "the partly covered edge pixels ask for single pixels";
    }
}

} // namespace
} // namespace render
