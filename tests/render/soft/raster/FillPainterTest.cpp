#include "render/soft/raster/GlyphCoverage.h"
#include "render/soft/raster/GlyphList.h"
#include "render/soft/raster/ShaderFill.h"
#include "render/soft/raster/SoftFillPainter.h"
#include "render/soft/shader/ShaderInterpreter.h"

#include "RasterFixtures.h"
#include "tests/render/soft/shader/ShaderPrograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace render {
namespace {

using Op = ShaderInterpreter::Opcode;
using shadertest::Program;
using shadertest::SetOwner;

constexpr uint32_t red = 0xFFFF0000;

// A red 8 x 2 pixel surface (4 sub-pixels a pixel) with a fill of the painter's kinds covering all of it.
struct PainterScene : testing::Scene {
    PainterScene() : testing::Scene(FormatAlpha32, 8, 2, 4)
    {
        RColor& below = solid(255, 0, 0, 255);
        belowEdges = testing::polygonEdges({{0, 0}, {32, 0}, {32, 8}, {0, 8}}, &below, ruleEvenOdd);
        add(belowEdges, below);
    }
    void paintWith(RColor& fill)
    {
        buildCache(fill, &context);
        fillEdges = testing::polygonEdges({{0, 0}, {32, 0}, {32, 8}, {0, 8}}, &fill, ruleEvenOdd);
        add(fillEdges, fill);
        paint();
    }
    std::vector<REdge> belowEdges;
    std::vector<REdge> fillEdges;
};

GlyphRecord glyphAt(int32_t left, int32_t top, uint16_t width, uint16_t height, const void* image, uint32_t colour)
{
    GlyphRecord glyph;
    glyph.left = left;
    glyph.right = left + width;
    glyph.top = top;
    glyph.bottom = top + height - 1;
    glyph.imageWidth = width;
    glyph.imageHeight = height;
    glyph.image = image;
    glyph.colour = colour;
    return glyph;
}

TEST(GlyphFillTest, GreyCoverageRowsAreStoredBottomUpAndFullCoverageGivesTheColour)
{
    // Bottom row (pixel row 1) first.
    const uint8_t image[] = {255, 128, 0, 255, 255, 255};
    GlyphList glyphs;
    glyphs.addGlyph(glyphAt(1, 0, 3, 2, image, 0xFF00FF00), display::MATRIX{});
    PainterScene scene;
    RColor fill;
    setGlyphFill(fill, RColor::kindGreyGlyph, &glyphs);
    scene.paintWith(fill);

    LanePixel half = LanePixel::fromPacked(red);
    blendGreyCoverage(half, 0xFF00FF00, 128, false, 3);
    const uint32_t expected[2][8] = {{red, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, red, red, red, red},
                                     {red, 0xFF00FF00, half.packed(), red, red, red, red, red}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(scene.surface.pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST(GlyphFillTest, ASubPixelGlyphWithPhaseOnePaintsOnePixelPastItsImage)
{
    const uint32_t image[] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
    GlyphList glyphs;
    GlyphRecord glyph = glyphAt(2, 0, 2, 2, image, 0xFF000000);
    glyph.phase = 1;
    glyphs.addGlyph(glyph, display::MATRIX{});
    PainterScene scene;
    RColor fill;
    setGlyphFill(fill, RColor::kindSubpixelGlyph, &glyphs);
    scene.paintWith(fill);
    // Black text: the channel a covered third reaches goes dark; pixel 4 gets red from pixel 3's blue.
    EXPECT_EQ(scene.surface.pixel(1, 0), red);
    EXPECT_EQ(scene.surface.pixel(2, 0), red) << "the first column's red third lies before the image";
    EXPECT_EQ(scene.surface.pixel(3, 0), 0xFF000000u);
    EXPECT_EQ(scene.surface.pixel(4, 0), 0xFF000000u);
    EXPECT_EQ(scene.surface.pixel(5, 0), red);
}

// Renders images on demand (a failing glyph gets none) and counts what comes back.
struct CountingImages : GlyphImageSource {
    bool renderImage(GlyphRecord& glyph) override
    {
        ++rendered;
        if (glyph.source == nullptr)
            return false;
        glyph.image = glyph.source;
        return true;
    }
    void releaseImage(GlyphRecord&) override { ++released; }
    int rendered = 0;
    int released = 0;
};

TEST(GlyphFillTest, RowListsRenderImagesOnceAndResumeForSpansMovingRight)
{
    static const uint8_t full[4] = {255, 255, 255, 255};
    CountingImages images;
    GlyphList glyphs(&images);
    for (int32_t left : {0, 10, 20}) {
        GlyphRecord glyph = glyphAt(left, 0, 2, 2, nullptr, 0xFF0000FF);
        glyph.source = left == 20 ? nullptr : full;
        glyphs.addGlyph(glyph, display::MATRIX{});
    }
    glyphs.sortIndex();
    std::vector<LanePixel> row(30, LanePixel::opaqueBlack());
    glyphs.greyCoverageSpan(0, 0, 0, 30, row.data());
    EXPECT_EQ(images.rendered, 3);
    EXPECT_EQ(row[0].packed(), 0xFF0000FFu);
    EXPECT_EQ(row[10].packed(), 0xFF0000FFu);
    EXPECT_EQ(row[20].packed(), 0xFF000000u) << "a glyph without an image paints nothing";

    // Spans of the same row moving right skip the glyphs they passed; one to the left scans from the start.
    glyphs.greyCoverageSpan(0, 0, 11, 14, row.data() + 11);
    EXPECT_EQ(glyphs.rowScanStart(0), 1);
    glyphs.greyCoverageSpan(0, 0, 1, 2, row.data() + 1);
    EXPECT_EQ(glyphs.rowScanStart(0), 0);
    glyphs.greyCoverageSpan(0, 1, 0, 30, row.data());
    EXPECT_EQ(glyphs.rowListsBuilt(0), 1) << "no glyph starts below row 0: the list stays valid";
    glyphs.greyCoverageSpan(0, 0, 0, 30, row.data());
    EXPECT_EQ(glyphs.rowListsBuilt(0), 2) << "a row above the last one starts the scan again";
    EXPECT_EQ(glyphs.rowListsBuilt(1), 0) << "each thread keeps its own rows";
    EXPECT_EQ(images.rendered, 3);

    glyphs.reset();
    EXPECT_EQ(images.released, 2);
    EXPECT_EQ(glyphs.glyphCount(), 0);
}

TEST(GlyphFillTest, GlyphsShareEqualMatricesAndSpansFarRightPaintNothing)
{
    const uint8_t full[1] = {255};
    GlyphList glyphs;
    display::MATRIX scaled;
    scaled.a = 0x20000;
    glyphs.addGlyph(glyphAt(32767, 0, 1, 1, full, 0xFFFFFFFF), display::MATRIX{});
    glyphs.addGlyph(glyphAt(2, 0, 1, 1, full, 0xFFFFFFFF), scaled);
    glyphs.addGlyph(glyphAt(4, 0, 1, 1, full, 0xFFFFFFFF), display::MATRIX{});
    EXPECT_EQ(glyphs.matrices().size(), 2u);
    glyphs.sortIndex();
    LanePixel pixel{};
    glyphs.greyCoverageSpan(0, 0, 32767, 32768, &pixel);
    EXPECT_EQ(pixel, LanePixel{}) << "no coverage beyond x = 32766";
}

// Output (red = x / 8, green = y / 8, blue 0, alpha 1), counting the batches in register 8.
ShaderInterpreter* coordinateShader(Program& program)
{
    program.constant(4, 8.0f).constant(6, 0.0f).constant(7, 1.0f);
    program.io(Op::LoadX, 0, 0).io(Op::LoadY, 1, 0).add(4, 0, 4, 0).add(4, 1, 4, 1).add(Op::Move, 2, 6).add(Op::Move, 3, 7);
    program.io(Op::Output, 0, 0xF).add(1, 8, 7, 8);
    return program.make(true);
}

TEST(ShaderFillTest, ASevenPixelFillRunsFourPixelsThenThreeAtTheirCentres)
{
    Program program(9);
    SetOwner set(coordinateShader(program));
    ASSERT_NE(set.set, nullptr);
    PainterScene scene;
    RColor fill;
    display::MATRIX unit;
    unit.a = unit.d = 0x10000;
    setShaderFill(fill, nullptr, unit, set.set);
    buildCache(fill, &scene.context);
    std::vector<LanePixel> out(7);
    shaderSpan(*static_cast<ShaderFillData*>(fill.data), *set.set, 1, 8, 0, out.data());
    EXPECT_EQ(set.set->laneFloat(8, 0), 2.0f) << "one batch of four lanes, one of three";
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(out[std::size_t(i)].r, std::lrint((1 + i + 0.5) / 8 * 255)) << i;
        EXPECT_EQ(out[std::size_t(i)].g, std::lrint(0.5 / 8 * 255)) << i;
        EXPECT_EQ(out[std::size_t(i)].a, 255) << i;
    }
}

TEST(ShaderFillTest, AShaderFillPaintsEachPixelCentreThroughTheRasterizerAndItsColourTransform)
{
    Program program(9);
    SetOwner set(coordinateShader(program));
    PainterScene scene;
    RColor fill;
    display::MATRIX unit;
    unit.a = unit.d = 0x10000;
    display::ColorTransform blue;
    blue.offset[display::ColorTransform::Blue] = 255;
    blue.updateFlags();
    setShaderFill(fill, &blue, unit, set.set);
    scene.paintWith(fill);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const LanePixel p = LanePixel::fromPacked(scene.surface.pixel(x, y));
            EXPECT_NEAR(p.r, (x + 0.5) / 8 * 255, 1.0) << x << "," << y;
            EXPECT_NEAR(p.g, (y + 0.5) / 8 * 255, 1.0) << x << "," << y;
            EXPECT_EQ(p.b, 255) << x << "," << y;
            EXPECT_EQ(p.a, 255);
        }
}

TEST(ShaderFillTest, BlendShaderReadsTheDestinationAsBackgroundAndTheSourceAsForeground)
{
    // out = background - foreground per colour channel, alpha 1.
    Program program(12);
    program.io(Op::Sample, 0, 0xF, 1).io(Op::Sample, 4, 0xF, 2).add(2, 8, 4, 0).add(2, 9, 5, 1).add(2, 10, 6, 2);
    program.constant(11, 1.0f).io(Op::Output, 8, 0xF);
    SetOwner set(program.make(true));
    std::vector<LanePixel> destination(7, LanePixel{200, 150, 100, 255});
    std::vector<LanePixel> source(7);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = LanePixel{uint16_t(10 * i), uint16_t(5 * i), 0, 255};
    shaderBlendSpan(*set.set, source.data(), destination.data(), 7, false);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(destination[i], (LanePixel{uint16_t(200 - 10 * i), uint16_t(150 - 5 * i), 100, 255})) << i;

    const LanePixel one{50, 50, 50, 255};
    shaderBlendSpan(*set.set, &one, destination.data(), 7, true);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(destination[i], (LanePixel{uint16_t(150 - 10 * i), uint16_t(100 - 5 * i), 50, 255})) << i;
}

// A shader fill under glyphs spread over the rows, painted by one thread or in bands by four.
std::vector<uint32_t> paintBands(int threads)
{
    const testing::ThreadedServices threaded(threads);
    testing::Scene scene(FormatAlpha32, 200, 150, 4, threaded.services);
    Program program(9);
    SetOwner set(coordinateShader(program));
    RColor shader;
    display::MATRIX unit;
    unit.a = unit.d = 0x10000;
    setShaderFill(shader, nullptr, unit, set.set);
    buildCache(shader, &scene.context);
    auto shaderEdges = testing::polygonEdges({{0, 0}, {800, 0}, {800, 600}, {0, 600}}, &shader, ruleEvenOdd);
    scene.add(shaderEdges, shader);

    static const uint8_t coverage[16] = {255, 200, 150, 100, 50, 0, 255, 128, 64, 32, 16, 8, 4, 2, 1, 255};
    GlyphList glyphs;
    for (int32_t i = 0; i < 40; ++i)
        glyphs.addGlyph(glyphAt((i * 37) % 190, (i * 53) % 140, 4, 4, coverage, 0xC0204080), display::MATRIX{});
    RColor text;
    setGlyphFill(text, RColor::kindGreyGlyph, &glyphs);
    buildCache(text, &scene.context);
    auto textEdges = testing::polygonEdges({{0, 0}, {800, 0}, {800, 600}, {0, 600}}, &text, ruleEvenOdd);
    scene.add(textEdges, text);
    scene.paint();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 150; ++y)
        for (int32_t x = 0; x < 200; ++x)
            out.push_back(scene.surface.pixel(x, y));
    return out;
}

TEST(FillPainterTest, BandsPaintedByWorkerThreadsEqualOneThreadsPainting)
{
    const std::vector<uint32_t> banded = paintBands(4);
    EXPECT_EQ(banded, paintBands(1));
    LanePixel underText{0, uint16_t(std::lrint(3.5 / 8 * 255)), uint16_t(std::lrint(0.5 / 8 * 255)), 255};
    blendGreyCoverage(underText, 0xC0204080, 255, false, 3);
    EXPECT_EQ(banded[3 * 200], underText.packed()) << "the first glyph's bottom row over the shader at (0, 3)";
}

} // namespace
} // namespace render
