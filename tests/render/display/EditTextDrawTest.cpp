#include "DrawnStage.h"
#include "tests/display/TextFixtures.h"

#include "display/EditTextView.h"
#include "display/SCharacter.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/RColor.h"
#include "text/field/EditTextRecord.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace displaytest {
namespace {

constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kBlue = 0xff0000ff;

display::SObject* editTextOf(display::SObject* node)
{
    for (display::SObject* child = node->firstChild; child; child = child->nextSibling) {
        if (child->character && child->character->kind == display::SCharacter::EditText)
            return child;
        if (display::SObject* found = editTextOf(child))
            return found;
    }
    return nullptr;
}

// The field of the placed edit text, set up from its record and drawn through its node.
struct ShownField {
    text::RichEdit field;
    std::unique_ptr<text::FieldView> view;
    bool selectionShown = true;

    explicit ShownField(display::SObject& node)
    {
        text::readEditTextRecord(field, *node.character);
        view = std::make_unique<text::FieldView>(field, node.character->movie, nullptr, [this] { return selectionShown; });
        node.makeAuxOwn().editText = view.get();
    }
};

// A 100 x 30 pixel bordered field at (50, 50) with four 20-pixel glyphs from x 52; the gutter puts
// the first glyph's box at (52..62, 52..72).
const std::string kBorderedField = std::string(kSquareFont) + R"(edittext field bounds 0 2000 0 600 font boxes height 400 color #0000ffff border outlines text "AAAA"
place field 1 at 1000 1000
)";

TEST(EditTextDraw, ABorderedFieldShowsItsGlyphsAndTheSelectedCharactersInverted)
{
    TextStage stage(kBorderedField, false);
    display::SObject* node = editTextOf(stage.list().root());
    ASSERT_NE(node, nullptr);
    ShownField shown(*node);
    EXPECT_EQ(shown.field.text(), u"AAAA");
    shown.field.setSelection(1, 3);
    stage.draw();
    ASSERT_FALSE(stage.player.fatal);

    const Probe probes[] = {
        {50, 60, kBlack, "left border"},        {149, 60, kBlack, "right border"},   {100, 50, kBlack, "top border"},
        {100, 79, kBlack, "bottom border"},     {57, 76, kWhite, "background"},      {57, 60, kBlue, "first glyph"},
        {67, 60, kWhite, "between glyphs"},     {77, 60, kWhite, "selected glyph"}, {87, 60, kBlack, "highlight"},
        {97, 60, kWhite, "selected glyph"},     {107, 60, kBlack, "highlight"},     {117, 60, kBlue, "last glyph"},
        {127, 60, kWhite, "after the text"},    {87, 75, kWhite, "below the line"}, {45, 45, 0u, "outside"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(stage.pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;

    // Without focus the selection stays but is not shown.
    shown.selectionShown = false;
    node->modified(1);
    stage.draw();
    EXPECT_EQ(stage.pixel(77, 60), kBlue);
    EXPECT_EQ(stage.pixel(87, 60), kWhite);
}

TEST(EditTextDraw, ScrolledLinesAndPlainFieldsDrawOnlyWhatTheBoxShows)
{
    // A borderless two-line field one line high, scrolled to its second line "AB": B has no glyph.
    TextStage stage(std::string(kSquareFont) + R"(edittext field bounds 0 2000 0 480 font boxes height 400 color #0000ffff multiline outlines text "A\nAB"
place field 1 at 1000 1000
)", false);
    display::SObject* node = editTextOf(stage.list().root());
    ASSERT_NE(node, nullptr);
    ShownField shown(*node);
    ASSERT_EQ(shown.field.lineCount(), 2);
    shown.field.setScrollV(2);
    stage.draw();
    EXPECT_EQ(stage.pixel(57, 60), kBlue) << "the second line's glyph in the first line's place";
    EXPECT_EQ(stage.pixel(77, 60), 0u) << "no glyph for B";
    EXPECT_EQ(stage.pixel(57, 80), 0u) << "nothing below the box";
    EXPECT_EQ(stage.pixel(100, 51), 0u) << "no border or background";
}

TEST(EditTextDraw, EachRunDrawsAtItsOwnSize)
{
    // HTML text of a 20-point and a 10-point "A": the second glyph is 5 x 10 pixels on the shared
    // baseline at y 72, one 20-point advance to the right.
    TextStage stage(std::string(kSquareFont) + R"(edittext field bounds 0 2000 0 600 font boxes height 400 color #0000ffff html outlines text "<font size='20'>A</font><font size='10'>A</font>"
place field 1 at 1000 1000
)", false);
    display::SObject* node = editTextOf(stage.list().root());
    ASSERT_NE(node, nullptr);
    ShownField shown(*node);
    stage.draw();
    const Probe probes[] = {
        {57, 56, kBlue, "the 20-point glyph"}, {74, 66, kBlue, "the 10-point glyph"},
        {74, 56, 0u, "above the 10-point glyph"}, {79, 66, 0u, "right of the 10-point glyph"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(stage.pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

bool drewCoverage(const display::SObject& node)
{
    for (const display::RColor* fill = node.colors; fill; fill = fill->next)
        if (fill->kind == display::RColor::kindGreyGlyph)
            return true;
    return false;
}

// Every channel within one step: coverage blends in linear light, which may round a full cover one short.
bool nearly(uint32_t pixel, uint32_t colour)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int32_t((pixel >> shift) & 0xff) - int32_t((colour >> shift) & 0xff)) > 1)
            return false;
    return true;
}

TEST(EditTextDraw, AdvancedAntiAliasingDrawsEmbeddedGlyphsFromCoverageImagesInTheirPlaces)
{
    for (int32_t gridFit : {0, 1, 2}) {
        SCOPED_TRACE(gridFit);
        TextStage stage(kBorderedField, false);
        display::SObject* node = editTextOf(stage.list().root());
        ASSERT_NE(node, nullptr);
        ShownField shown(*node);
        shown.view->setGlyphSettings([gridFit] { return text::FieldView::GlyphSettings{true, gridFit}; });
        shown.field.setSelection(1, 2);
        stage.draw();
        EXPECT_TRUE(drewCoverage(*node));
        // The square glyphs' edges lie on whole pixels: the images cover exactly what the outlines fill.
        const Probe probes[] = {
            {52, 52, kBlue, "first glyph's corner"}, {61, 71, kBlue, "first glyph's far corner"},
            {62, 60, kWhite, "right of the first glyph"}, {57, 73, kWhite, "below the first glyph"},
            {77, 60, kWhite, "selected glyph"}, {87, 60, kBlack, "highlight"},
            {97, 60, kBlue, "third glyph"}, {50, 60, kBlack, "left border, drawn over the glyphs' box"},
        };
        for (const Probe& p : probes)
            EXPECT_TRUE(nearly(stage.pixel(p.x, p.y), p.colour)) << p.what << " at " << p.x << "," << p.y << ": " << std::hex
                                                                  << stage.pixel(p.x, p.y);
    }
    // Normal anti-aliasing keeps the outlines.
    TextStage stage(kBorderedField, false);
    display::SObject* node = editTextOf(stage.list().root());
    ShownField shown(*node);
    shown.view->setGlyphSettings([] { return text::FieldView::GlyphSettings{false, 1}; });
    stage.draw();
    EXPECT_FALSE(drewCoverage(*node));
}

} // namespace
} // namespace displaytest
