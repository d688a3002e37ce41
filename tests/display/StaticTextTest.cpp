#include "display/StaticText.h"

#include "tests/display/MovieFixtures.h"
#include "tests/display/RecordingPlayer.h"

#include "display/FontFace.h"
#include "display/SCharacter.h"
#include "display/SObject.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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
    // Another glyph count replaces the record and its selection, keeping the colour; the object is
    // marked changed, so that the dropped highlight is redrawn.
    display::setTextSelectColor(*text, 10, 0xFF00FF00);
    text->flags &= ~1u;
    ASSERT_TRUE(display::ensureTextSelection(*text, 12));
    EXPECT_TRUE(text->flags & 1);
    EXPECT_EQ(display::selectedGlyphCount(*text), 0);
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

// A face that knows codes by a table; lookups of codes below failBelow report an engine error.
class TableFace : public display::FontFace {
public:
    std::map<uint32_t, uint16_t> glyphs;
    uint32_t failBelow = 0;
    bool glyphForCode(uint32_t code, uint16_t& glyph) override
    {
        if (code < failBelow)
            return false;
        const auto found = glyphs.find(code);
        glyph = found == glyphs.end() ? 0 : found->second;
        return true;
    }
    bool outline(uint16_t, const int32_t[4], std::vector<display::OutlineCommand>&) override { return false; }
    uint32_t glyphCount() override { return 4; }
};

class FacePlayer : public RecordingPlayer {
public:
    uint32_t failBelow = 0;
    int opened = 0;
    std::unique_ptr<display::FontFace> openFontFace(const SCharacter&) override
    {
        ++opened;
        auto face = std::make_unique<TableFace>();
        face->glyphs = {{'H', 1}, {'i', 2}, {'I', 2}};
        face->failBelow = failBelow;
        return face;
    }
};

TEST(StaticText, FourthFormFontsGiveNoGlyphsButTheirTextComesFromTheFacesCodes)
{
    // Font 5 of the fourth form with four bytes of font data; text 10 of its glyphs 1 and 2 at
    // 1024 twips, placed at depth 1.
    const std::string description = R"(version 10
stage 200 200
tag 91 05 00 04 46 00 01 02 03 04
tag 11 0a 00 68 00 1f 40 00 07 d0 00 00 08 08 88 05 00 00 04 02 01 10 02 10 00
tag 26 02 01 00 0a 00
showframe
)";
    // The lowest code of a glyph wins; an engine error stops the map where it was.
    const struct {
        uint32_t failBelow;
        std::u16string text;
    } cases[] = {{0, u"HI"}, {'i', std::u16string{char16_t(display::noCode), u'i'}}};
    for (const auto& c : cases) {
        FacePlayer player;
        player.failBelow = c.failBelow;
        ScriptPlayer movie{&player};
        player.root = &movie;
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        ASSERT_TRUE(tools::MovieScript::parse(description, writer, compression, error)) << error;
        deliver(movie, writer.build(compression));
        SObject* text = movie.displayObject()->firstChild;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(display::staticTextGlyphCount(*text), 0);
        EXPECT_EQ(display::staticTextOf(*text), c.text);
        EXPECT_EQ(display::staticTextOf(*text), c.text);
        EXPECT_EQ(player.opened, 1);
        SCharacter* font = movie.findCharacter(5);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(display::codeForGlyph(*font, 3), display::noCode);
        EXPECT_EQ(display::codeForGlyph(*font, 4), display::noCode);
    }
}

} // namespace
} // namespace displaytest
