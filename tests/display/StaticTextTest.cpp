#include "display/StaticText.h"

#include "tests/display/MovieFixtures.h"
#include "tests/display/RecordingPlayer.h"

#include "display/SCharacter.h"
#include "display/SObject.h"

#include <gtest/gtest.h>

#include <string>

namespace displaytest {
namespace {

// A two-line static text of ten glyphs in a font of two glyphs, placed once.
struct TextStage {
    RecordingPlayer player;
    ScriptPlayer movie{&player};

    explicit TextStage(int version)
    {
        player.root = &movie;
        const std::string description = "version " + std::to_string(version) + R"(
stage 200 200
font tiny version 2 name "Tiny"
  glyph 66 advance 500
  move 0 0
  line 400 0
  line 0 -700
  glyph 65 advance 600
  move 0 0
  curve 300 -700 300 700
  layout 900 200 10
end
text hello bounds 0 4000 -400 2000
  run tiny 400 color #ff0000ff x 10 y 400 "ABBAA"
  run tiny 400 y 1200 "BBABA"
end
place hello 1 at 0 0
showframe
)";
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse(description, writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
    }
    SObject* text() { return movie.displayObject()->firstChild; }
};

TEST(StaticText, GlyphWalkVisitsEveryGlyphInOrder)
{
    TextStage stage(10);
    SObject* text = stage.text();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->character->kind, SCharacter::StaticText);
    EXPECT_EQ(display::staticTextGlyphCount(*text), 10);
    std::vector<display::GlyphVisit> glyphs;
    ASSERT_TRUE(display::walkGlyphs(*text, nullptr, [](const display::GlyphVisit& g, void* user) {
        static_cast<std::vector<display::GlyphVisit>*>(user)->push_back(g);
        return true;
    }, &glyphs));
    ASSERT_EQ(glyphs.size(), 10u);
    EXPECT_EQ(glyphs[0].color, 0xFFFF0000u);
    EXPECT_EQ(glyphs[0].height, 400);
    EXPECT_EQ(glyphs[5].indexInRun, 0);
    EXPECT_EQ(glyphs[5].index, 5);
    EXPECT_EQ(glyphs[5].y, 1200);
    // The pen advances by each glyph's advance; the second run starts again at the run's x.
    EXPECT_EQ(glyphs[1].matrix.tx - glyphs[0].matrix.tx, glyphs[0].advance);
}

TEST(StaticText, SelectionRangesAndRecords)
{
    TextStage stage(10);
    SObject* text = stage.text();
    display::setTextSelected(*text, 10, 2, 4, true);
    EXPECT_EQ(display::selectedGlyphCount(*text), 3);
    EXPECT_TRUE(display::isTextSelected(*text, 4, 9));
    EXPECT_FALSE(display::isTextSelected(*text, 5, 9));
    // Backwards and out-of-range ranges change nothing.
    display::setTextSelected(*text, 10, 4, 2, false);
    display::setTextSelected(*text, 10, 8, 10, true);
    EXPECT_EQ(display::selectedGlyphCount(*text), 3);
    // The walk hands out the selection bytes.
    int selected = 0;
    display::walkGlyphs(*text, nullptr, [](const display::GlyphVisit& g, void* user) {
        *static_cast<int*>(user) += g.selected;
        return true;
    }, &selected);
    EXPECT_EQ(selected, 3);
    // Another glyph count replaces the record and its selection, keeping the colour.
    display::setTextSelectColor(*text, 10, 0xFF00FF00);
    display::setTextSelected(*text, 12, 0, 0, true);
    EXPECT_EQ(display::selectedGlyphCount(*text), 1);
    EXPECT_EQ(text->aux().textSelection->color(), 0xFF00FF00u);
}

TEST(StaticText, TextSeparatesLinesFromVersion10)
{
    TextStage ten(10);
    EXPECT_EQ(display::staticTextOf(*ten.text()), u"ABBAA\nBBABA");
    TextStage nine(9);
    EXPECT_EQ(display::staticTextOf(*nine.text()), u"ABBAABBABA");
    std::u16string part;
    bool separated = false;
    ASSERT_TRUE(display::staticTextToString(*ten.text(), 3, 6, u"\n", part, separated));
    EXPECT_TRUE(separated);
    EXPECT_EQ(part, u"AA\nBB");
}

} // namespace
} // namespace displaytest
