#include "DrawnStage.h"
#include "tests/display/TextFixtures.h"

#include "display/SObject.h"
#include "display/StaticText.h"
#include "display/render/RColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace displaytest {
namespace {

TEST(StaticTextDraw, GlyphOutlinesFillWithTheirRunsColourAtTheirPen)
{
    TextStage stage(std::string(kSquareFont) + R"(text word version 2 bounds 0 1600 0 400
  run boxes 400 color #0000ffff x 0 y 400 "AA"
end
text second bounds 0 800 0 400
  run boxes 400 color #00ff00 x 400 y 400 "A"
end
place word 1 at 1000 1000
place second 2 at 1000 2000
)");
    ASSERT_FALSE(stage.player.fatal);
    const uint32_t blue = 0xff0000ff;
    const uint32_t green = 0xff00ff00;
    const Probe probes[] = {
        {52, 55, blue, "first glyph"},   {58, 68, blue, "first glyph"},  {72, 60, blue, "second glyph, one advance on"},
        {65, 60, 0, "between the glyphs"}, {85, 60, 0, "after the last glyph"}, {50, 45, 0, "above the line"},
        {72, 105, green, "glyph after the x offset"}, {55, 105, 0, "before the x offset"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(stage.pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

TEST(StaticTextDraw, SelectedGlyphsLieOverAHighlight32UnitsBeyondTheirBox)
{
    // At 1024 twips on a 1024-unit em a unit is a twip: each glyph's box is 1024 twips square from
    // (1000, 1000), its ink the left half.
    TextStage stage(std::string(kSquareFont) + R"(text word version 2 bounds 0 2048 0 1024
  run boxes 1024 color #0000ffff x 0 y 1024 "AA"
end
place word 1 at 1000 1000
)", false);
    display::SObject* text = stage.movie.displayObject()->firstChild;
    ASSERT_NE(text, nullptr);
    display::setTextSelected(*text, 2, 0, 0, true);
    stage.draw();
    const uint32_t blue = 0xff0000ff;
    const uint32_t yellow = 0xffffff00;
    const Probe probes[] = {
        {60, 60, blue, "the selected glyph's ink over its highlight"},
        {90, 60, yellow, "inside the box beside the ink"},
        {49, 60, yellow, "inside the margin left of the box (48.4)"},
        {60, 49, yellow, "inside the margin above the box"},
        {49, 49, yellow, "inside the margin's corner"},
        {47, 60, 0, "beyond the margin"},
        {60, 104, 0, "beyond the margin below (102.8)"},
        {140, 60, 0, "the unselected glyph's box beside its ink"},
        {115, 60, blue, "the unselected glyph's ink"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(stage.pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
    // The highlight widens what the object covers, so that it is redrawn with it.
    const display::SRECT covered = text->computeDeviceBounds(display::MATRIX());
    EXPECT_EQ(covered.xmin, -32);
    EXPECT_EQ(covered.ymin, -32);
    EXPECT_EQ(covered.ymax, 1024 + 32);
}

TEST(StaticTextDraw, GlyphBitsAbove32StopDrawingAndSetTheFatalFlag)
{
    // Text 10 with glyph bits 33 over a stage-wide box, placed at depth 3; its one record names a
    // blue colour and one glyph.
    TextStage stage(std::string(kSquareFont) + R"(tag 11 0a 00 68 00 1f 40 00 07 d0 00 00 21 08 8c 01 00 00 00 ff 90 01 01 00 00 00 00 00 00 00 00 00 00
tag 26 02 03 00 0a 00
)");
    EXPECT_TRUE(stage.player.fatal);
    EXPECT_EQ(stage.player.badContent, 1);
    EXPECT_EQ(stage.pixel(10, 10), 0u);
}

TEST(StaticTextDraw, CapturedTextGivesEveryRecordAFillOfItsOwn)
{
    // The second run names no colour and keeps the first's.
    TextStage stage(std::string(kSquareFont) + R"(text word version 2 bounds 0 1600 0 400
  run boxes 400 color #0000ffff x 0 y 400 "A"
  run boxes 400 x 800 "A"
end
place word 1 at 1000 1000
)", false);
    display::SObject* text = stage.movie.displayObject()->firstChild;
    ASSERT_NE(text, nullptr);
    const auto solidFills = [text] {
        std::vector<uint32_t> colours;
        for (const display::RColor* fill = text->colors; fill; fill = fill->next) {
            EXPECT_EQ(fill->kind, display::RColor::kindSolid);
            colours.push_back(fill->colorARGB());
        }
        return colours;
    };
    text->buildAndDraw(display::RenderTransform(), 0, 0);
    EXPECT_EQ(solidFills().size(), 1u) << "drawn plainly, the runs share their colour's fill";

    text->freeOwnRenderCache();
    stage.list().graphicsCapture = true;
    text->buildAndDraw(display::RenderTransform(), 0, 0);
    EXPECT_EQ(solidFills(), (std::vector<uint32_t> {0xff0000ff, 0xff0000ff}));
}

// DejaVu Sans as an embedded font (character 1) and one black static text of it (character 2),
// placed at (10, 10) pixels; settings, when given, are the text's rendering-settings bytes.
std::string dejaVuText(int32_t height, const std::string& settings, const std::string& textMatrix = "")
{
    return R"(font dv version 2 name "DejaVu"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "Hamburg"
end
text words bounds 0 4000 -800 800)" + textMatrix + R"(
  run dv )" + std::to_string(height) + R"( color #000000 x 0 y 0 "Hamburg"
end
)" + (settings.empty() ? "" : "tag 74 02 00 " + settings + " 00 00 00 00 00 00 00 00 00\n") + "place words 1 at 200 200\n";
}

// Advanced anti-aliasing, fitted to none, whole pixels or thirds.
constexpr const char* kAdvancedUnfitted = "40";
constexpr const char* kAdvancedPixelFitted = "48";
constexpr const char* kAdvancedSubpixelFitted = "50";

bool drewCoverage(const ObservedRasterizer& rasterizer)
{
    for (const ObservedRasterizer::AddedColors& added : rasterizer.added)
        for (const display::RColor* fill = added.colours; fill; fill = fill->next)
            if (fill->kind == display::RColor::kindGreyGlyph)
                return true;
    return false;
}

// Black ink: alpha less the (premultiplied) red, so that a clear pixel and an opaque white one have none.
uint32_t inkAt(TextStage& stage, int32_t x, int32_t y)
{
    const uint32_t pixel = stage.pixel(x, y);
    return (pixel >> 24) - ((pixel >> 16) & 0xff);
}

// The ink of the text: its box and how many pixels show ink. The anti-aliased glyphs blend in linear
// light, which lightens partly covered pixels, and fitted stems leave fewer of them: their counts differ
// by up to about a tenth.
struct Ink {
    int32_t left = 200, top = 200, right = -1, bottom = -1;
    int32_t inked = 0;
};

Ink inkOf(TextStage& stage)
{
    Ink ink;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const uint32_t a = inkAt(stage, x, y);
            ink.inked += a > 32;
            if (a > 32) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

TEST(StaticTextDraw, AntiAliasedGlyphsInkWhereTheirOutlinesInk)
{
    TextStage outlines(dejaVuText(400, ""));
    ASSERT_FALSE(drewCoverage(outlines.rasterizer)) << "without settings asking for it, glyphs are outlines";
    const Ink expected = inkOf(outlines);
    ASSERT_GT(expected.right, expected.left);
    for (const char* settings : {kAdvancedUnfitted, kAdvancedPixelFitted, kAdvancedSubpixelFitted}) {
        SCOPED_TRACE(settings);
        TextStage smooth(dejaVuText(400, settings));
        EXPECT_TRUE(drewCoverage(smooth.rasterizer));
        const Ink ink = inkOf(smooth);
        EXPECT_NEAR(ink.left, expected.left, 1);
        EXPECT_NEAR(ink.right, expected.right, 1);
        EXPECT_NEAR(ink.top, expected.top, 1);
        EXPECT_NEAR(ink.bottom, expected.bottom, 1);
        EXPECT_NEAR(ink.inked, expected.inked, expected.inked * 15 / 100);
        // Column by column the glyphs stand where the outlines stand.
        int32_t differing = 0;
        for (int32_t x = 0; x < 200; ++x) {
            bool inked[2] = {false, false};
            for (int32_t y = 0; y < 200; ++y) {
                inked[0] = inked[0] || inkAt(outlines, x, y) > 128;
                inked[1] = inked[1] || inkAt(smooth, x, y) > 128;
            }
            differing += inked[0] != inked[1];
        }
        EXPECT_LE(differing, 8);
    }
}

TEST(StaticTextDraw, TheAntiAliasedPathIsTakenOnlyForSmallUprightTextOfVersion6On)
{
    struct Case {
        std::string body;
        bool coverage;
        const char* what;
    };
    // Composed with the stage's 1:1 twips, a glyph's size in screen twips is its height times the text's scale.
    const Case cases[] = {
        {dejaVuText(400, kAdvancedUnfitted), true, "asked for"},
        {dejaVuText(10240, kAdvancedUnfitted, " matrix 0.5 0 0 0.5 0 0"), true, "5120 screen twips"},
        {dejaVuText(10260, kAdvancedUnfitted, " matrix 0.5 0 0 0.5 0 0"), false, "5130 screen twips"},
        {dejaVuText(400, kAdvancedUnfitted, " matrix 1 0.2 0 1 0 0"), false, "skewed"},
        {dejaVuText(400, kAdvancedUnfitted, " matrix -1 0 0 1 0 0"), false, "mirrored"},
        {"version 5\n" + dejaVuText(400, kAdvancedUnfitted), false, "version 5"},
        {dejaVuText(400, "80"), false, "settings of another kind"},
    };
    for (const Case& c : cases) {
        TextStage stage(c.body);
        EXPECT_EQ(drewCoverage(stage.rasterizer), c.coverage) << c.what;
    }
}

} // namespace
} // namespace displaytest
