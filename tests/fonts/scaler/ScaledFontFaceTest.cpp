#include "FontFaceFixture.h"

#include "display/FontCharacter.h"
#include "display/SCharacter.h"
#include "fonts/core/FontFace.h"
#include "fonts/scaler/ScaledFontFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace fonts::testing {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font character of a movie bound to DejaVu Sans through the engine.
class ScaledFontFaceTest : public FontFaceFixture
{
protected:
    bool open()
    {
        auto bytes = readFile(kDejaVu);
        if (bytes.empty())
            return false;
        face = openBytes(std::move(bytes));
        return face != nullptr;
    }

    // Walks the glyph's outline at the matrix: contours seen, whether each ends where it began,
    // and the lowest y reached (twips, y down).
    struct Walk {
        int contours = 0;
        bool allClosed = true;
        int32_t top = INT32_MAX;
    };
    Walk walk(display::FontCharacter& bound, uint16_t glyph, const display::MATRIX& m)
    {
        Walk result;
        EXPECT_TRUE(bound.loadGlyphOutline(glyph, m));
        display::CurveSegment segment;
        display::SPOINT start{}, pen{};
        bool needStart = false;
        auto checkClosed = [&] {
            if (result.contours > 0 && !(pen == start))
                result.allClosed = false;
        };
        for (int guard = 0; guard < 10000; ++guard) {
            const int step = bound.nextOutlineSegment(nullptr, segment);
            if (step == display::FontCharacter::End) {
                checkClosed();
                break;
            }
            if (step == display::FontCharacter::Moved) {
                checkClosed();
                ++result.contours;
                needStart = true;
                continue;
            }
            if (needStart) {
                start = segment.anchor1;
                needStart = false;
            }
            pen = segment.anchor2;
            result.top = std::min({result.top, segment.anchor1.y, segment.anchor2.y});
        }
        return result;
    }

    fonts::FontFace* face = nullptr;
    display::SCharacter font{nullptr, 1, display::SCharacter::Font};
};

TEST_F(ScaledFontFaceTest, GlyphLookupGoesThroughTheFacesCharacterMap)
{
    if (!open())
        GTEST_SKIP() << "DejaVu Sans missing";
    ScaledFontFace scaled(&allocator, face);
    display::FontCharacter bound(font, &scaled);
    EngineError cell = 0;
    const uint32_t a = face->glyphForChar(&cell, 'A');
    ASSERT_NE(a, 0u);
    EXPECT_EQ(bound.glyphIndex('A'), a);
    // A private-use code the font does not map.
    EXPECT_EQ(bound.glyphIndex(0xE000), display::FontCharacter::noGlyph);
    EXPECT_EQ(display::FontCharacter(font, nullptr).glyphIndex('A'), display::FontCharacter::noGlyph);
}

TEST_F(ScaledFontFaceTest, OutlinesArriveClosedAndUprightInTwips)
{
    if (!open())
        GTEST_SKIP() << "DejaVu Sans missing";
    ScaledFontFace scaled(&allocator, face);
    display::FontCharacter bound(font, &scaled);
    // 20 pixels per em.
    const display::MATRIX m = display::MATRIX::scaleFixed(20 << 16, 20 << 16);
    const Walk h = walk(bound, bound.glyphIndex('H'), m);
    EXPECT_EQ(h.contours, 1);
    EXPECT_TRUE(h.allClosed);
    // The cap height (1493 of 2048 units) stands above the baseline: y is negative in twips.
    EXPECT_NEAR(h.top, -1493.0 * 20 * 20 / 2048, 20);
    const Walk o = walk(bound, bound.glyphIndex('O'), m);
    EXPECT_EQ(o.contours, 2);
    EXPECT_TRUE(o.allClosed);
    // A glyph the font does not have fails without an outline.
    EXPECT_FALSE(bound.loadGlyphOutline(60000, m));
}

} // namespace
} // namespace fonts::testing
