#include "DrawnStage.h"
#include "tests/display/TextFixtures.h"

#include "display/SObject.h"
#include "display/StaticText.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace displaytest
