#include "render/soft/text/GlyphImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace render {
namespace {

struct ImageDeleter {
    void operator()(GlyphImage* image) const { freeGlyphImage(image); }
};
using ImageHolder = std::unique_ptr<GlyphImage, ImageDeleter>;

// A filled square from (0.25, 0.25) to (0.75, 0.75) of the unit square.
NormalizedOutline square()
{
    NormalizedOutline outline;
    outline.elements = {{OutlineElement::Move, 0.25f, 0.25f, 0, 0},
                        {OutlineElement::Line, 0.75f, 0.25f, 0, 0},
                        {OutlineElement::Line, 0.75f, 0.75f, 0, 0},
                        {OutlineElement::Line, 0.25f, 0.75f, 0, 0},
                        {OutlineElement::Line, 0.25f, 0.25f, 0, 0}};
    return outline;
}

GlyphRenderParameters scaledBy(float scale, float inside, float outside)
{
    GlyphRenderParameters parameters;
    parameters.a = parameters.d = scale;
    parameters.insideCutoff = inside;
    parameters.outsideCutoff = outside;
    return parameters;
}

TEST(GlyphImageTest, CoverageRampsAcrossTheOutlineAndEqualCutoffsCutHard)
{
    ImageHolder image(newGlyphImage(GlyphImage::bytePixels, 16, 16, 0));
    ASSERT_TRUE(image);
    renderGlyphImage(square(), scaledBy(16, -1, 1), *image);
    const uint8_t* pixels = image->pixels;
    // The square spans 4..12 pixels: its inside is covered, the far outside not, the outline half way.
    EXPECT_EQ(pixels[8 + 16 * 8], 255);
    EXPECT_EQ(pixels[1 + 16 * 8], 0);
    EXPECT_EQ(pixels[4 + 16 * 8], 127);
    EXPECT_GT(pixels[5 + 16 * 8], pixels[4 + 16 * 8]);
    EXPECT_LT(pixels[3 + 16 * 8], pixels[4 + 16 * 8]);

    renderGlyphImage(square(), scaledBy(16, 0.5f, 0.5f), *image);
    int32_t covered = 0;
    for (int32_t i = 0; i < 16 * 16; ++i) {
        ASSERT_TRUE(pixels[i] == 0 || pixels[i] == 255) << i;
        covered += pixels[i] == 255;
    }
    // Cells at least half a pixel inside: 5..11 on both axes.
    EXPECT_EQ(covered, 7 * 7);
}

TEST(GlyphImageTest, SubPixelPixelsTakeTheirLeftNeighboursCellAndLimitTheirFringes)
{
    // Cells of one row, three per pixel: the last cell of pixel 0 and the last two of pixel 2 lie inside.
    float cells[9] = {-9, -9, 9, -9, -9, -9, -9, 9, 9};
    DistanceGrid grid;
    grid.width = 9;
    grid.height = 1;
    grid.cells = cells;
    ImageHolder image(newGlyphImage(GlyphImage::wordPixels, 3, 1, 0));
    ASSERT_TRUE(image);
    GlyphRenderParameters parameters = scaledBy(1, -1, 1);
    uint32_t* pixels = image->wordPixelsBegin();

    coverageFromDistance(grid, parameters, GlyphRenderParameters::HorizontalLcd, *image);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[1], 0xFFFF0000u);
    EXPECT_EQ(pixels[2], 0xFF0000FFu);

    parameters.fringeLimiting = 1;
    parameters.fringeStrength = 0.5f;
    coverageFromDistance(grid, parameters, GlyphRenderParameters::HorizontalLcd, *image);
    EXPECT_EQ(pixels[1], 0xFF000000u | 93u << 16 | 69u << 8 | 69u);

    // A pixel whose carried cell and own cells are all inside is fully covered.
    std::fill(cells, cells + 9, 9.0f);
    coverageFromDistance(grid, parameters, GlyphRenderParameters::HorizontalLcd, *image);
    EXPECT_EQ(pixels[1], 0xFFFFFFFFu);
    // Vertical and reversed modes make no coverage; the image stays as it was.
    std::memset(pixels, 0, 12);
    coverageFromDistance(grid, parameters, GlyphRenderParameters::VerticalLcd, *image);
    EXPECT_EQ(pixels[1], 0u);
}

TEST(GlyphImageTest, CurvesBecomeLinesByTheSquareRootRule)
{
    NormalizedOutline outline;
    GlyphSegments segments;
    // n = ⌊√(5 × distance of the control point from the chord's middle)⌋ + 1.
    struct Case {
        float bulge;
        size_t lines;
    } cases[] = {{0, 1}, {0.19f, 1}, {0.2f, 2}, {0.79f, 2}, {0.81f, 3}, {5, 6}};
    for (const Case& c : cases) {
        outline.elements = {{OutlineElement::Move, 0, 0, 0, 0}, {OutlineElement::Curve, 4, 0, 2, c.bulge}};
        ASSERT_TRUE(buildSegments(outline, GlyphRenderParameters{}, segments));
        ASSERT_EQ(segments.elements.size(), 1 + c.lines) << c.bulge;
        EXPECT_EQ(segments.elements.back().x, 4);
        EXPECT_EQ(segments.elements.back().y, 0);
    }
    // Two pieces meet half way between the control point and the chord's middle.
    outline.elements[1].controlY = 0.5f;
    buildSegments(outline, GlyphRenderParameters{}, segments);
    EXPECT_FLOAT_EQ(segments.elements[1].y, 0.25f);

    // A stroke scales with the map: by a under a pure scale, else by the root of the determinant.
    outline.kind = GlyphOutlineRecord::stroked;
    outline.strokeWidth = 2;
    GlyphRenderParameters turned;
    turned.a = 0, turned.b = -3, turned.c = 3, turned.d = 0;
    buildSegments(outline, scaledBy(4, 0, 0), segments);
    EXPECT_FLOAT_EQ(segments.strokeWidth, 8);
    buildSegments(outline, turned, segments);
    EXPECT_FLOAT_EQ(segments.strokeWidth, 6);
}

TEST(GlyphImageTest, StrokedOutlinesCoverTheirWidthAndOutlinesWithoutTheMagicNothing)
{
    NormalizedOutline line;
    line.kind = GlyphOutlineRecord::stroked;
    line.strokeWidth = 0.25f;
    line.elements = {{OutlineElement::Move, 0.125f, 0.5f, 0, 0}, {OutlineElement::Line, 0.875f, 0.5f, 0, 0}};
    ImageHolder image(newGlyphImage(GlyphImage::bytePixels, 8, 8, 2));
    ASSERT_TRUE(image);
    ASSERT_NE(image->extra, nullptr);
    EXPECT_EQ(glyphImageSize(*image), sizeof(GlyphImage) + 2 * 4 + 64);
    renderGlyphImage(line, scaledBy(8, -0.5f, 0.5f), *image);
    // A stroke 2 pixels wide along row 4: rows 3..5 inked, the middle fully, rows 1 and 7 not at all.
    EXPECT_EQ(image->pixels[4 + 8 * 4], 255);
    EXPECT_GT(image->pixels[4 + 8 * 3], 0);
    EXPECT_GT(image->pixels[4 + 8 * 5], 0);
    EXPECT_EQ(image->pixels[4 + 8 * 1], 0);
    EXPECT_EQ(image->pixels[4 + 8 * 7], 0);

    std::memset(image->pixels, 0x5A, 64);
    NormalizedOutline forged = square();
    forged.magic = 0;
    renderGlyphImage(forged, scaledBy(8, -0.5f, 0.5f), *image);
    EXPECT_TRUE(std::all_of(image->pixels, image->pixels + 64, [](uint8_t v) { return v == 0; }));
}

TEST(GlyphImageTest, AnalysisGridsMeasureDistancesOverTheUnitSquare)
{
    std::vector<float> cells(20 * 40);
    DistanceGrid grid;
    grid.cells = cells.data();
    ASSERT_TRUE(renderAnalysisGrid(square(), grid, 20, 40, 4));
    // Cells are 1 pixel apart across, half a pixel down, over a square of 20 pixels.
    EXPECT_FLOAT_EQ(grid.xStep, 1);
    EXPECT_FLOAT_EQ(grid.yStep, 0.5f);
    EXPECT_FLOAT_EQ(grid.at(10, 20), 1000);
    EXPECT_FLOAT_EQ(grid.at(7, 20), 2);
    EXPECT_FLOAT_EQ(grid.at(3, 20), -2);
    EXPECT_FLOAT_EQ(grid.at(0, 20), DistanceGrid::far);
    NormalizedOutline empty;
    EXPECT_FALSE(renderAnalysisGrid(empty, grid, 20, 40, 4));
}

} // namespace
} // namespace render
