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

// A record's coverage at a device pixel; 0 outside its image (whose rows run bottom-up).
int coverageAt(const GlyphRecord& record, int32_t x, int32_t y)
{
    if (x < record.left || x >= record.right || y < record.top || y > record.bottom)
        return 0;
    const int32_t row = record.imageHeight - 1 - (y - record.top);
    return static_cast<const uint8_t*>(record.image)[size_t(row) * record.imageWidth + size_t(x - record.left)];
}

TEST(SoftGlyphEngineTest, TurnedSlantedAndMirroredGlyphsArePlacedUnderTheirMapAndBlankGlyphsHaveNoImage)
{
    SoftGlyphEngine engine;
    HalfBoxFace face;
    constexpr float em = 20 * 4.0f / 1024;
    GlyphRecord upright;
    ASSERT_TRUE(engine.place(glyphAt(face, 1, 20, 10, 30), 4, CoverageFitting::None, 0, upright));
    ASSERT_NE(upright.image, nullptr);

    // A quarter turn maps the pixel (x, y) about the pen (10, 30) to (40 - y - 1, 20 + x), a half
    // turn to (20 - x - 1, 60 - y - 1), a mirror to (20 - x - 1, y): each image is the upright one
    // moved there, whatever the fitting asked.
    struct Turn {
        const char* what;
        float a, b, c, d;
        int32_t xx, xy, x0, yx, yy, y0;
    };
    const Turn turns[] = {
        {"quarter turn", 0, em, -em, 0, 0, -1, 39, 1, 0, 20},
        {"half turn", -em, 0, 0, -em, -1, 0, 19, 0, -1, 59},
        {"mirrored", -em, 0, 0, em, -1, 0, 19, 0, 1, 0},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.what);
        CoverageGlyph glyph = glyphAt(face, 1, 20, 10, 30);
        glyph.matrix.setFloats(turn.a, turn.b, turn.c, turn.d);
        GlyphRecord turned;
        ASSERT_TRUE(engine.place(glyph, 4, CoverageFitting::Pixel, 0, turned));
        ASSERT_NE(turned.image, nullptr);
        EXPECT_NE(turned.image, upright.image);
        int inked = 0;
        for (int32_t y = upright.top - 2; y <= upright.bottom + 2; ++y) {
            for (int32_t x = upright.left - 2; x < upright.right + 2; ++x) {
                const int expected = coverageAt(upright, x, y);
                const int32_t tx = turn.xx * x + turn.xy * y + turn.x0;
                const int32_t ty = turn.yx * x + turn.yy * y + turn.y0;
                EXPECT_NEAR(coverageAt(turned, tx, ty), expected, 2) << "at " << x << "," << y;
                inked += expected == 255;
            }
        }
        EXPECT_EQ(inked, 10 * 20) << "the half box's whole pixels";
        engine.releaseImage(turned);
    }

    // A slant leans the box's top right by a fifth of its height and keeps its base.
    CoverageGlyph slanted = glyphAt(face, 1, 20, 10, 30);
    slanted.matrix.setFloats(em, 0, -0.2f * em, em);
    GlyphRecord leaning;
    ASSERT_TRUE(engine.place(slanted, 4, CoverageFitting::None, 0, leaning));
    EXPECT_EQ(coverageAt(leaning, 11, 29), 255) << "inside at the base";
    EXPECT_EQ(coverageAt(leaning, 20, 11), 255) << "inside, leant right, at the top";
    EXPECT_EQ(coverageAt(leaning, 12, 11), 0) << "left of the leaning top";
    EXPECT_EQ(coverageAt(leaning, 21, 29), 0) << "right of the base";
    engine.releaseImage(leaning);

    GlyphRecord record;
    EXPECT_FALSE(engine.place(glyphAt(face, 1, 2000, 10, 30), 4, CoverageFitting::None, 0, record)) << "too large";
    ASSERT_TRUE(engine.place(glyphAt(face, 2, 20, 10, 30), 4, CoverageFitting::None, 0, record));
    EXPECT_EQ(record.image, nullptr);
    engine.releaseImage(upright);
    EXPECT_EQ(engine.cachedImages(), 5u) << "the upright glyph, its three maps and the slant";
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
