#include "DrawnStage.h"
#include "tests/display/TextFixtures.h"

#include "display/DisplayTree.h"
#include "display/EditTextView.h"
#include "display/Layer3DProjector.h"
#include "display/PointerInput.h"
#include "display/SCharacter.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/RColor.h"
#include "render/soft/geometry/StageLayer3DProjector.h"
#include "text/field/EditTextRecord.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"

#include <gtest/gtest.h>

#include <cmath>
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

// A selectable field of eight glyphs inside a sprite, which each case turns, caches or leaves flat.
const std::string kFieldInSprite = std::string(kSquareFont) + R"(edittext field bounds 0 3600 0 600 font boxes height 400 color #0000ffff outlines text "AAAAAAAA"
sprite card
  place field 1 at 0 0
  showframe
end
place card 1 at 400 1000
)";

struct Placing {
    const char* what;
    void (*apply)(TextStage&, display::SObject* card);
};

const Placing placings[] = {
    {"flat", [](TextStage&, display::SObject*) {}},
    {"turned 40 degrees about y", [](TextStage&, display::SObject* card) {
         const float c = float(std::cos(40 * M_PI / 180)), s = float(std::sin(40 * M_PI / 180));
         const float turned[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 400, 1000, 0, 1};
         card->make3DLayer(turned);
     }},
    {"cached with a cache matrix of scale 0.5", [](TextStage& stage, display::SObject* card) {
         stage.player.tree.setLegacyCacheAsBitmap(card, true);
         display::MATRIX half = display::MATRIX::identity(true);
         half.set(0, 0, 0.5, 0, 0, 0.5);
         card->makeAuxOwn().cacheAsBitmapMatrix = std::make_unique<display::MATRIX>(half);
     }},
};

// A press on one glyph and a drag to another select what the field's own character search finds at the
// two view points mapped into the field, through a 3-D plane too; those points are where the field's
// points show, within a pixel.
TEST(EditTextDraw, APressAndDragSelectTheCharactersUnderThePointerThroughTurnedAndCachedSprites)
{
    for (const Placing& placing : placings) {
        SCOPED_TRACE(placing.what);
        TextStage stage(kFieldInSprite, false);
        stage.list().rootMovie = &stage.movie;
        stage.player.projector = &render::StageLayer3DProjector::instance();
        display::SObject* node = editTextOf(stage.list().root());
        ASSERT_NE(node, nullptr);
        ShownField shown(*node);
        placing.apply(stage, node->parent);
        stage.draw();

        const int32_t scale = stage.list().pixelScale();
        auto viewPointOf = [&](display::SPOINT local) {
            display::SPOINT device;
            if (node->parent->has3DMatrix()) {
                EXPECT_TRUE(render::StageLayer3DProjector::instance().devicePoint(*node->parent, node->matrix.transformPoint(local), device, nullptr));
            } else {
                display::MATRIX m;
                EXPECT_TRUE(node->deviceMatrix(m));
                device = m.transformPoint(local);
            }
            return display::SPOINT{int32_t(std::lround(double(device.x) / scale)), int32_t(std::lround(double(device.y) / scale))};
        };
        const display::SPOINT press = viewPointOf({500, 300}), drag = viewPointOf({2500, 300});
        auto charAt = [&](display::SPOINT view) {
            display::SPOINT p{view.x * scale, view.y * scale};
            display::PointerInput::globalToLocal(*node, p, true);
            return shown.field.charIndexAtPoint(p.x, p.y);
        };
        const int32_t first = charAt(press), last = charAt(drag);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 6);
        for (display::SPOINT local : {display::SPOINT{500, 300}, display::SPOINT{2500, 300}}) {
            display::SPOINT mapped;
            ASSERT_TRUE(stage.list().objectPoint(*node, viewPointOf(local), mapped));
            EXPECT_NEAR(mapped.x, local.x, 60);
            EXPECT_NEAR(mapped.y, local.y, 60);
        }

        // The press finds the field under the pointer before it starts the selection.
        EXPECT_EQ(stage.list().hitTestPointer(press, 0), node);
        EXPECT_EQ(stage.list().hitTestPointer(drag, 0), node);
        EXPECT_TRUE(stage.list().trackTextSelection(node, press, 1));
        EXPECT_TRUE(stage.list().trackTextSelection(node, drag, 2));
        stage.list().trackTextSelection(node, drag, 0);
        EXPECT_EQ(shown.field.selectionBegin(), first);
        EXPECT_EQ(shown.field.selectionEnd(), last);
    }
}

// Turned almost edge on, some view points meet the plane only behind the eye: they map to no character
// and the selection stays.
TEST(EditTextDraw, APointWhoseRayMeetsThePlaneBehindTheEyeSelectsNothing)
{
    TextStage stage(kFieldInSprite, false);
    stage.list().rootMovie = &stage.movie;
    stage.player.projector = &render::StageLayer3DProjector::instance();
    display::SObject* node = editTextOf(stage.list().root());
    ASSERT_NE(node, nullptr);
    ShownField shown(*node);
    const float c = float(std::cos(89 * M_PI / 180)), s = float(std::sin(89 * M_PI / 180));
    const float edgeOn[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 2000, 1000, 0, 1};
    node->parent->make3DLayer(edgeOn);
    stage.draw();
    shown.field.setSelection(2, 4);

    const display::Layer3DProjector& projector = render::StageLayer3DProjector::instance();
    const int32_t scale = stage.list().pixelScale();
    int32_t behind = 0;
    for (int32_t x = 0; x < 200; x += 5) {
        const display::SPOINT view{x, 60};
        display::SPOINT local, shownAt, mapped;
        if (!projector.localPoint(*node->parent, {x * scale, 60 * scale}, local) || projector.devicePoint(*node->parent, local, shownAt, nullptr))
            continue;
        ++behind;
        EXPECT_FALSE(stage.list().objectPoint(*node, view, mapped)) << x;
        EXPECT_FALSE(stage.list().trackTextSelection(node, view, 1)) << x;
    }
    EXPECT_GT(behind, 0);
    EXPECT_EQ(shown.field.selectionBegin(), 2);
    EXPECT_EQ(shown.field.selectionEnd(), 4);
}

} // namespace
} // namespace displaytest
