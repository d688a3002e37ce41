#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

struct Movie {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    Movie() { player.root = &movie; }
    void load(const MovieWriter& writer) { deliver(movie, writer.build(MovieWriter::Compression::None)); }
};

TEST(Dictionary, FirstDefinitionWinsAndBucketsShareIds)
{
    RecordingPlayer player;
    ScriptPlayer movie(&player);
    SCharacter* first = movie.defineCharacter(5, SCharacter::Shape);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(movie.defineCharacter(5, SCharacter::Sprite), nullptr);
    SCharacter* neighbour = movie.defineCharacter(133, SCharacter::Font);
    EXPECT_EQ(movie.dictionary().bucket(5), neighbour);
    EXPECT_EQ(movie.findCharacter(5), first);
    EXPECT_EQ(movie.findCharacter(133), neighbour);
    EXPECT_EQ(first->bounds, SRECT());
    EXPECT_TRUE(first->bounds.isEmpty());
}

TEST(Dictionary, FreeingRetiresRecordsThatPlacedObjectsStillHold)
{
    RecordingPlayer player;
    ScriptPlayer exporter(&player);
    ScriptPlayer importer(&player);
    SCharacter* target = exporter.defineCharacter(10, SCharacter::Shape);
    SCharacter* alias = importer.defineCharacter(3, SCharacter::ImportAlias);
    alias->aliasTarget = target;
    EXPECT_EQ(importer.findCharacter(3), target);
    exporter.freeCharacter(10, false);
    EXPECT_EQ(exporter.findCharacter(10), nullptr);
    EXPECT_EQ(target->id, SCharacter::retiredId);
    EXPECT_EQ(exporter.dictionary().retired(), target);
    EXPECT_EQ(importer.findCharacter(3), nullptr);
    alias->aliasTarget = nullptr;
    EXPECT_EQ(importer.findCharacter(3), nullptr);
}

TEST(Dictionary, ExportingANameTwiceMovesIt)
{
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(2, TagBody().u16(1).rect(0, 10, 0, 10).u8(0).u8(0).u8(0));
    writer.tag(2, TagBody().u16(2).rect(0, 10, 0, 10).u8(0).u8(0).u8(0));
    writer.tag(56, TagBody().u16(2).u16(1).string("hero").u16(99).string("ghost"));
    writer.tag(56, TagBody().u16(1).u16(2).string("hero"));
    writer.showFrame();
    writer.end();
    Movie m;
    m.load(writer);
    EXPECT_EQ(m.movie.findExportIn("hero"), m.movie.findCharacter(2));
    EXPECT_EQ(m.movie.findCharacter(1)->exportName, "");
    EXPECT_EQ(m.movie.findCharacter(2)->exportName, "hero");
    EXPECT_EQ(m.movie.findExportIn("ghost"), nullptr);
}

TagBody font2(uint16_t id, uint8_t flags, const std::string& name)
{
    TagBody body;
    body.u16(id).u8(flags).u8(1).u8(uint8_t(name.size())).bytes(name.data(), name.size()).u16(0);
    return body;
}

TEST(Dictionary, FontsByNameFallBackToOtherStylesFromVersionNine)
{
    for (int version : {8, 9}) {
        MovieWriter writer(version);
        writer.setFrameRect(0, 2000, 0, 2000);
        writer.tag(48, font2(1, 0x01, "Arial"));
        writer.tag(48, font2(2, 0x01, "Arial")); // same name and style: the first wins
        writer.tag(48, font2(3, 0x02, "Mono"));
        writer.showFrame();
        writer.end();
        Movie m;
        m.load(writer);
        SCharacter* bold = m.movie.findCharacter(1);
        ASSERT_NE(bold, nullptr);
        EXPECT_EQ(m.movie.findFont("Arial", 1, false, false), bold);
        EXPECT_EQ(m.movie.findFont("Arial", 0, false, true), version >= 9 ? bold : nullptr) << version;
        // Bold italic exists only as bold: found at the third try.
        EXPECT_EQ(m.movie.findFont("Arial", 3, false, true), version >= 9 ? bold : nullptr);
        EXPECT_EQ(m.movie.findFont("Arial", 0, false, false), nullptr);
        EXPECT_EQ(m.movie.findFont("Mono", 2, false, false), m.movie.findCharacter(3));
    }
}

TEST(Dictionary, FontInfoNamesAndScriptFonts)
{
    MovieWriter writer(10);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(69, TagBody().u32(0x08));
    writer.tag(10, TagBody().u16(4).u16(0));
    // DefineFontInfo2: italic (flags bit 2), language 3.
    writer.tag(62, TagBody().u16(4).u8(5).bytes("Serif", 5).u8(0x04).u8(3));
    writer.tag(91, TagBody().u16(5).u8(0x01).string("Engine"));
    writer.showFrame();
    writer.end();
    Movie m;
    m.load(writer);
    SCharacter* font = m.movie.findCharacter(4);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->font->language, 3);
    EXPECT_EQ(m.movie.findFont("Serif", 2, false, false), font);
    EXPECT_EQ(m.movie.findFont("Engine", 1, true, false), m.movie.findCharacter(5));
    SCharacter scriptFont(&m.movie, 77, SCharacter::Font);
    m.player.scriptFonts["Code bold"] = &scriptFont;
    EXPECT_EQ(m.movie.findFont("Code", 0, false, true), &scriptFont);
    EXPECT_EQ(m.movie.findFont("Code", 0, false, false), nullptr);
}

TEST(Dictionary, DefineFont3LayoutBoundsKerningAndZones)
{
    // Two glyphs, narrow offsets, wide codes, with layout.
    TagBody body;
    body.u16(6).u8(0x80 | 0x04).u8(1).u8(1).bytes("F", 1).u16(2);
    const uint16_t tableSize = 2 * 2 + 2;
    body.u16(tableSize).u16(tableSize + 1).u16(tableSize + 2); // glyph offsets and the code table offset
    body.u8(0).u8(0);                                          // two empty glyph shapes
    body.u16('A').u16('B');                                    // code table
    body.u16(800).u16(200).u16(0);                             // ascent, descent, leading
    body.u16(500).u16(600);                                    // advances
    body.rect(0, 10, 0, 20).rect(0, 30, 0, 40);                // bounds
    body.u16(1).u16('A').u16('B').u16(uint16_t(-50));          // kerning
    MovieWriter writer(10);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(75, body);
    writer.tag(73, TagBody().u16(6).u8(0x40).u8(2).u32(1).u32(2).u8(3).u8(1).u32(9).u8(1));
    writer.showFrame();
    writer.end();
    Movie m;
    m.load(writer);
    SCharacter* font = m.movie.findCharacter(6);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->font->boundsTable.size(), 2u);
    EXPECT_EQ(font->font->boundsTable[1], (SRECT {0, 30, 0, 40}));
    EXPECT_EQ(font->font->kerning[uint32_t('A') << 16 | 'B'], -50);
    EXPECT_EQ(font->font->thicknessHint, 1);
    ASSERT_TRUE(font->font->zones);
    EXPECT_EQ((*font->font->zones)['A'].zone2, 2u);
    EXPECT_EQ((*font->font->zones)['B'].mask, 1);
    EXPECT_EQ(m.player.badContent, 0);
}

TEST(Dictionary, FontStyleFallbackTable)
{
    const uint32_t expected[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {0, 1, 2}};
    for (uint32_t style = 0; style < 4; ++style) {
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(ScriptPlayer::fontStyleFallback(style, attempt), expected[style][attempt]);
        EXPECT_EQ(ScriptPlayer::fontStyleFallback(style, 3), style);
    }
    EXPECT_EQ(ScriptPlayer::fontStyleFallback(9, 0), 1u);
}

TEST(Dictionary, ImportsRequestTheExporterAndWait)
{
    MovieWriter first(7);
    first.setFrameRect(0, 2000, 0, 2000);
    first.tag(57, TagBody().string("lib.swf").u16(1).u16(3).string("thing"));
    first.showFrame();
    first.end();
    Movie waiting;
    waiting.load(first);
    EXPECT_TRUE(waiting.player.logged("load lib.swf"));
    EXPECT_EQ(waiting.movie.importCursor(), 7);
    EXPECT_EQ(waiting.movie.doTag(), ScriptThread::TagWait);

    // ImportAssets2 whose first reserved byte is 0 requests nothing and does not wait.
    MovieWriter second(8);
    second.setFrameRect(0, 2000, 0, 2000);
    second.tag(71, TagBody().string("lib.swf").u8(0).u8(0).u16(0));
    second.showFrame();
    second.end();
    Movie free;
    free.load(second);
    EXPECT_FALSE(free.player.logged("load lib.swf"));
    EXPECT_EQ(free.movie.importCursor(), -1);
    EXPECT_EQ(free.movie.currentFrame(), 0);
}

TEST(Dictionary, ResolvedImportsDefineAliases)
{
    RecordingPlayer player;
    ScriptPlayer exporter(&player);
    SCharacter* thing = exporter.defineCharacter(40, SCharacter::Shape);
    exporter.exportCharacter(thing, "thing");

    MovieWriter writer(6);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(57, TagBody().string("lib.swf").u16(1).u16(3).string("thing"));
    writer.showFrame();
    writer.end();
    ScriptPlayer importer(&player);
    player.root = &importer;
    deliver(importer, writer.build(MovieWriter::Compression::None));
    ASSERT_EQ(importer.importCursor(), 7);
    importer.resolveImports(&exporter, true);
    EXPECT_EQ(importer.importCursor(), -1);
    EXPECT_EQ(importer.findCharacter(3), thing);
    EXPECT_EQ(importer.dictionary().findRecord(3)->kind, SCharacter::ImportAlias);
    EXPECT_EQ(importer.findExportIn("thing"), importer.dictionary().findRecord(3));
    ASSERT_EQ(importer.importedMovies().size(), 1u);
}

} // namespace
} // namespace displaytest

#include "display/TextSelection.h"

namespace displaytest {
namespace {

TEST(Dictionary, StaticTextSelection)
{
    display::TextSelection selection(0, 3);
    EXPECT_EQ(selection.color(), 0xFFFFFF00u);
    EXPECT_EQ(selection.glyphCount(), 3);
    EXPECT_FALSE(selection.isSelected(1));
    selection.select(1, true);
    selection.select(7, true);
    EXPECT_TRUE(selection.isSelected(1));
    EXPECT_FALSE(selection.isSelected(7));
    EXPECT_EQ(display::TextSelection(0xFF0000FF, 0).color(), 0xFF0000FFu);
}

} // namespace
} // namespace displaytest
