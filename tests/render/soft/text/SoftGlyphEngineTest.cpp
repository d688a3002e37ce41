#include "render/soft/text/SoftGlyphEngine.h"

#include "display/FontFace.h"
#include "render/soft/text/GlyphImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace render {
namespace {

using display::CoverageFitting;
using display::CoverageGlyph;

// Glyph 1 is a box over the left half of the em from the baseline up, drawn clockwise as fonts draw
// their outer contours; glyph 2 has no contours (a space).
class HalfBoxFace final : public display::FontFace {
public:
    bool glyphForCode(uint32_t code, uint16_t& glyph) override
    {
        glyph = code == ' ' ? 2 : 1;
        return true;
    }
    bool outline(uint16_t glyph, const int32_t m[4], std::vector<display::OutlineCommand>& out) override
    {
        ++outlines;
        if (glyph != 1)
            return true;
        auto at = [&](int32_t u, int32_t v) {
            return display::SPOINT{int32_t((int64_t(m[0]) * u + int64_t(m[2]) * v) >> 16),
                                   int32_t((int64_t(m[1]) * u + int64_t(m[3]) * v) >> 16)};
        };
        const int32_t one = 0x10000;
        const display::SPOINT corners[] = {at(0, 0), at(0, one), at(one / 2, one), at(one / 2, 0), at(0, 0)};
        for (size_t k = 0; k < 5; ++k) {
            display::OutlineCommand command;
            command.kind = k == 0 ? display::OutlineCommand::Move : display::OutlineCommand::Line;
            command.point = corners[k];
            out.push_back(command);
        }
        return true;
    }
    uint32_t glyphCount() override { return 3; }

    int outlines = 0;
};

// A glyph of the face at an em of `pixels` with its origin at (x, y) pixels, on a pass of 4 device
// units to the pixel.
CoverageGlyph glyphAt(HalfBoxFace& face, uint16_t glyph, double pixels, double x, double y)
{
    CoverageGlyph placed;
    placed.face = &face;
    placed.glyph = glyph;
    placed.unitsPerEm = 1024;
    placed.matrix.setFloats(float(pixels * 4 / 1024), 0, 0, float(pixels * 4 / 1024));
    placed.matrix.tx = int32_t(x * 4);
    placed.matrix.ty = int32_t(y * 4);
    placed.color = 0xff000000;
    return placed;
}

TEST(SoftGlyphEngineTest, AGlyphIsRenderedOnceAndMovedByWholePixelsFromTheCache)
{
    SoftGlyphEngine engine;
    HalfBoxFace face;
    GlyphRecord first, second, third;
    ASSERT_TRUE(engine.place(glyphAt(face, 1, 20, 10, 30), 4, CoverageFitting::None, 0, first));
    ASSERT_TRUE(engine.place(glyphAt(face, 1, 20, 13, 35), 4, CoverageFitting::None, 0, second));
    ASSERT_NE(first.image, nullptr);
    EXPECT_EQ(engine.cacheHits(), 1u);
    EXPECT_EQ(second.image, first.image) << "one image for both places";
    EXPECT_EQ(second.left - first.left, 3);
    EXPECT_EQ(second.top - first.top, 5);
    // The half-em box of 10 x 20 pixels: full coverage inside, its rows bottom-up.
    const auto* pixels = static_cast<const uint8_t*>(first.image);
    const int32_t insideRow = first.imageHeight - 1 - (20 - first.top);
    EXPECT_EQ(pixels[size_t(insideRow) * first.imageWidth + size_t(15 - first.left)], 255);
    EXPECT_LT(pixels[size_t(insideRow) * first.imageWidth + size_t(first.imageWidth - 1)], 16) << "the margin right of the box";

    // A quarter pixel further is another image.
    ASSERT_TRUE(engine.place(glyphAt(face, 1, 20, 10.25, 30), 4, CoverageFitting::None, 0, third));
    EXPECT_NE(third.image, first.image);
    EXPECT_EQ(engine.cachedImages(), 2u);
    for (GlyphRecord* record : {&first, &second, &third})
        engine.releaseImage(*record);
}

TEST(SoftGlyphEngineTest, OnlyUprightScalesArePlacedAndBlankGlyphsHaveNoImage)
{
    SoftGlyphEngine engine;
    HalfBoxFace face;
    GlyphRecord record;
    CoverageGlyph skewed = glyphAt(face, 1, 20, 10, 30);
    skewed.matrix.setFloats(0.08f, 0.01f, 0, 0.08f);
    CoverageGlyph mirrored = glyphAt(face, 1, 20, 10, 30);
    mirrored.matrix.setFloats(-0.08f, 0, 0, 0.08f);
    EXPECT_FALSE(engine.place(skewed, 4, CoverageFitting::Pixel, 0, record));
    EXPECT_FALSE(engine.place(mirrored, 4, CoverageFitting::Pixel, 0, record));
    EXPECT_FALSE(engine.place(glyphAt(face, 1, 2000, 10, 30), 4, CoverageFitting::None, 0, record)) << "too large";
    ASSERT_TRUE(engine.place(glyphAt(face, 2, 20, 10, 30), 4, CoverageFitting::None, 0, record));
    EXPECT_EQ(record.image, nullptr);
    EXPECT_EQ(engine.cachedImages(), 0u);
}

TEST(SoftGlyphEngineTest, MeasuringSaysHowFittingScalesAndShiftsTheAdvanceAndRendersNothing)
{
    SoftGlyphEngine engine;
    HalfBoxFace face;
    display::CoverageAdvance advance;
    ASSERT_TRUE(engine.measureGlyph(glyphAt(face, 1, 21, 10, 30), 4, CoverageFitting::None, advance));
    EXPECT_EQ(advance.ratio[0], advance.ratio[1]) << "an unfitted glyph keeps its advance";
    EXPECT_EQ(advance.pixelAddend, 0);

    // Fitted, the stem's shift onto the pixel grid (at most half a pixel) moves the pen too.
    CoverageGlyph stem = glyphAt(face, 1, 21, 10.25, 30);
    stem.code = 'l';
    ASSERT_TRUE(engine.measureGlyph(stem, 4, CoverageFitting::Pixel, advance));
    EXPECT_GT(advance.ratio[0], 0);
    EXPECT_GT(advance.ratio[1], 0);
    EXPECT_NE(advance.pixelAddend, 0);
    EXPECT_LE(std::abs(advance.pixelAddend), 0.5f);

    advance = {};
    ASSERT_TRUE(engine.measureGlyph(glyphAt(face, 2, 21, 10, 30), 4, CoverageFitting::Pixel, advance));
    EXPECT_EQ(advance.ratio[0], advance.ratio[1]) << "a blank glyph keeps its advance";
    EXPECT_FALSE(engine.measureGlyph(glyphAt(face, 1, 2000, 10, 30), 4, CoverageFitting::Pixel, advance)) << "too large";
    EXPECT_EQ(engine.cachedImages(), 0u);
}

} // namespace
} // namespace render
