#include "DrawnStage.h"
#include "SquareFace.h"
#include "tests/display/render/RenderMovie.h"

#include "display/SCharacter.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/TextLineView.h"
#include "display/render/RColor.h"
#include "display/render/RenderTransform.h"
#include "display/render/TextLineDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace displaytest {
namespace {

constexpr uint32_t kRed = 0xffff0000;

// Two 10-pixel squares on a baseline 20 pixels down, the second turned a quarter.
class TwoSquares final : public display::TextLineView {
public:
    display::SRECT inkBounds() const override { return {0, 620, 180, 420}; }
    void paint(const Draw& draw) override
    {
        std::vector<display::TextLineGlyph> glyphs;
        display::TextLineGlyph glyph;
        glyph.face = &face;
        glyph.glyph = 1;
        glyph.outline.set(0, 0, 10, 0, 0, 10);
        glyph.x = 0;
        glyph.y = 400;
        glyph.color = kRed;
        glyphs.push_back(glyph);
        glyph.outline.set(0, 0, 0, 10, -10, 0);
        glyph.x = 600;
        glyphs.push_back(glyph);
        draw(glyphs);
    }

    SquareFace face;
};

TEST(TextLineDraw, GlyphsFillTheirOutlinesInTheirColour)
{
    TextStage stage(R"(shape square
  fill solid #000000
  use fill0 1
  move 0 0
  line 20 0
end
place square 1 at 1000 1000
)",
                    false);
    display::SObject* movieRoot = stage.list().root()->firstChild;
    ASSERT_NE(movieRoot, nullptr);
    display::SObject* node = movieRoot->firstChild;
    ASSERT_NE(node, nullptr);
    display::SCharacter line(&stage.movie, display::SCharacter::textLineId, display::SCharacter::TextLine);
    node->character = &line;
    node->kind = display::SCharacter::TextLine;
    TwoSquares view;
    node->makeAuxOwn().textLine = &view;
    EXPECT_EQ(node->getBounds(), view.inkBounds());
    stage.draw();

    // The line stands at (50, 50) px with its baseline 20 px down; the turned square's origin is
    // 30 px along, and it stands to the left of it.
    const Probe probes[] = {
        {55, 65, kRed, "inside the first square"}, {55, 55, 0u, "above the first square"},
        {55, 71, 0u, "below the baseline"},        {45, 65, 0u, "left of the line"},
        {65, 65, 0u, "between the squares"},       {75, 65, kRed, "inside the turned square"},
        {85, 65, 0u, "right of the turned square"},
    };
    // Small glyphs are anti-aliased: the box of their images shows what lies below (white where
    // nothing was drawn yet).
    for (const Probe& p : probes) {
        const uint32_t pixel = stage.pixel(p.x, p.y);
        if (p.colour == kRed)
            EXPECT_EQ(pixel, kRed) << p.what << " at " << p.x << "," << p.y;
        else
            EXPECT_EQ((pixel >> 16) & 0xff, (pixel >> 8) & 0xff) << p.what << " at " << p.x << "," << p.y << ": no red ink";
    }
    node->makeAuxOwn().textLine = nullptr;
    node->character = nullptr;
}

// One square glyph of a size in pixels, its baseline 120 pixels down the line.
class OneSquare final : public display::TextLineView {
public:
    explicit OneSquare(int32_t pixels, bool requested = false) : pixels_(pixels), requested_(requested) {}
    display::SRECT inkBounds() const override { return {0, pixels_ * 20, 2400 - pixels_ * 20, 2400}; }
    void paint(const Draw& draw) override
    {
        std::vector<display::TextLineGlyph> glyphs;
        display::TextLineGlyph glyph;
        glyph.face = &face;
        glyph.glyph = 1;
        glyph.outline.set(0, 0, pixels_, 0, 0, pixels_);
        glyph.y = 2400;
        glyph.color = kRed;
        glyphs.push_back(glyph);
        draw(glyphs);
    }
    bool antiAliasingRequested() const override { return requested_; }

    SquareFace face;

private:
    int32_t pixels_;
    bool requested_;
};

constexpr const char* kOneShape = R"(shape square
  fill solid #000000
  use fill0 1
  move 0 0
  line 20 0
end
place square 1 at 1000 1000
)";

bool drawnWithCoverage(const display::SObject& node)
{
    for (const display::RColor* fill = node.colors; fill; fill = fill->next) {
        if (fill->kind == display::RColor::kindGreyGlyph)
            return true;
    }
    return false;
}

TEST(TextLineDraw, RunsUpTo100PixelsAreAntiAliasedLargerOnesAreOutlines)
{
    for (int32_t pixels : {100, 101}) {
        SCOPED_TRACE(pixels);
        TextStage stage(R"(shape square
  fill solid #000000
  use fill0 1
  move 0 0
  line 20 0
end
place square 1 at 1000 1000
)",
                        false);
        display::SObject* node = stage.list().root()->firstChild->firstChild;
        display::SCharacter line(&stage.movie, display::SCharacter::textLineId, display::SCharacter::TextLine);
        node->character = &line;
        node->kind = display::SCharacter::TextLine;
        OneSquare view(pixels);
        node->makeAuxOwn().textLine = &view;
        stage.draw();

        EXPECT_EQ(drawnWithCoverage(*node), pixels == 100);
        // Both ways the square fills its whole pixels: the images agree with the outlines.
        const Probe probes[] = {
            {51, 71, kRed, "inside the square's corner"}, {100, 120, kRed, "inside the square"},
            {149, 169, kRed, "inside the far corner"},    {49, 120, 0, "left of the square"},
            {100, 68, 0, "above the square"},             {100, 170, 0, "below the baseline"},
        };
        for (const Probe& p : probes) {
            const uint32_t pixel = stage.pixel(p.x, p.y);
            if (p.colour == kRed) {
                EXPECT_EQ(pixel & 0xffff0000, 0xffff0000) << p.what;
                EXPECT_LE(pixel & 0xffff, 0x0101u) << p.what;
            } else {
                EXPECT_EQ((pixel >> 16) & 0xff, (pixel >> 8) & 0xff) << p.what << ": no red ink";
            }
        }
        node->makeAuxOwn().textLine = nullptr;
        node->character = nullptr;
    }
}

// A 40-pixel square under a run's outline matrix, its pen 120 pixels down the line.
class MappedSquare final : public display::TextLineView {
public:
    explicit MappedSquare(const display::MATRIX& outline) : outline_(outline) {}
    display::SRECT inkBounds() const override { return {-800, 1600, 1600, 3200}; }
    void paint(const Draw& draw) override
    {
        display::TextLineGlyph glyph;
        glyph.face = &face;
        glyph.glyph = 1;
        glyph.outline = outline_;
        glyph.y = 2400;
        glyph.color = kRed;
        std::vector<display::TextLineGlyph> glyphs{glyph};
        draw(glyphs);
    }

    SquareFace face;

private:
    display::MATRIX outline_;
};

// Runs turned a quarter, a half or three quarters, and slanted ones, are the engine's too, and
// its images lie where the turned or leaning outline does.
TEST(TextLineDraw, TurnedAndSlantedRunsAreAntiAliasedWhereTheirOutlinesLie)
{
    struct Case {
        const char* what;
        double a, b, c, d;
        Probe inside, outside;
    };
    // The pen stands at (50, 170) px.
    const Case cases[] = {
        {"quarter turn", 0, 40, -40, 0, {30, 150, kRed, "up, left of the pen"}, {70, 150, 0, "up, right of the pen"}},
        {"half turn", -40, 0, 0, -40, {30, 190, kRed, "down, left of the pen"}, {70, 150, 0, "up, right of the pen"}},
        {"three quarters", 0, -40, 40, 0, {70, 190, kRed, "down, right of the pen"}, {30, 150, 0, "up, left of the pen"}},
        {"slanted", 40, 0, 8, 40, {93, 135, kRed, "the leaning top's right"}, {52, 135, 0, "left of the leaning top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextStage stage(kOneShape, false);
        display::SObject* node = stage.list().root()->firstChild->firstChild;
        display::SCharacter line(&stage.movie, display::SCharacter::textLineId, display::SCharacter::TextLine);
        node->character = &line;
        node->kind = display::SCharacter::TextLine;
        display::MATRIX outline;
        outline.set(0, 0, c.a, c.b, c.c, c.d);
        MappedSquare view(outline);
        node->makeAuxOwn().textLine = &view;
        stage.draw();

        for (const display::RColor* fill = node->colors; fill; fill = fill->next)
            EXPECT_EQ(fill->kind, display::RColor::kindGreyGlyph) << "no outline fill";
        EXPECT_TRUE(drawnWithCoverage(*node));
        EXPECT_EQ(stage.pixel(c.inside.x, c.inside.y), kRed) << c.inside.what;
        const uint32_t pixel = stage.pixel(c.outside.x, c.outside.y);
        EXPECT_EQ((pixel >> 16) & 0xff, (pixel >> 8) & 0xff) << c.outside.what << ": no red ink";
        node->makeAuxOwn().textLine = nullptr;
        node->character = nullptr;
    }
}

// A line that asks for anti-aliasing keeps the size limit and loses anti-aliasing when shown
// shrunk or skewed; a line that does not ask keeps it there.
TEST(TextLineDraw, LinesAskingForAntiAliasingLoseItWhenShrunkOrSkewed)
{
    struct Case {
        int32_t pixels;
        bool requested;
        double scale;
        double skew;
        bool coverage;
    };
    const Case cases[] = {
        {100, true, 1, 0, true},   {101, true, 1, 0, false}, {40, true, 0.5, 0, false},
        {40, false, 0.5, 0, true}, {40, true, 2, 0, true},   {40, true, 1, 0.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pixels << " px, requested " << c.requested << ", scale " << c.scale
                                        << ", skew " << c.skew);
        TextStage stage(kOneShape, false);
        display::SObject* node = stage.list().root()->firstChild->firstChild;
        display::SCharacter line(&stage.movie, display::SCharacter::textLineId, display::SCharacter::TextLine);
        node->character = &line;
        node->kind = display::SCharacter::TextLine;
        display::MATRIX m;
        // Enlarged, the line moves up so that its square stays on the stage.
        m.set(1000, c.scale > 1 ? -3000 : 1000, c.scale, 0, c.skew, c.scale);
        node->setMatrix(m);
        OneSquare view(c.pixels, c.requested);
        node->makeAuxOwn().textLine = &view;
        stage.draw();
        EXPECT_EQ(drawnWithCoverage(*node), c.coverage);
        node->makeAuxOwn().textLine = nullptr;
        node->character = nullptr;
    }
}

// A square face that counts the outline reads made while its line does not hold it.
class HeldFace final : public display::FontFace {
public:
    bool glyphForCode(uint32_t code, uint16_t& glyph) override { return square.glyphForCode(code, glyph); }
    bool outline(uint16_t glyph, const int32_t m[4], std::vector<display::OutlineCommand>& out) override
    {
        ++(held ? inside : outside);
        return square.outline(glyph, m, out);
    }
    uint32_t glyphCount() override { return square.glyphCount(); }

    SquareFace square;
    bool held = false;
    int32_t inside = 0;
    int32_t outside = 0;
};

// One square glyph of the face, which the line holds only while it hands its glyphs over.
class HeldLine final : public display::TextLineView {
public:
    explicit HeldLine(int32_t pixels) : pixels_(pixels) {}
    display::SRECT inkBounds() const override { return {0, pixels_ * 20, 2400 - pixels_ * 20, 2400}; }
    void paint(const Draw& draw) override
    {
        display::TextLineGlyph glyph;
        glyph.face = &face;
        glyph.glyph = 1;
        glyph.outline.set(0, 0, pixels_, 0, 0, pixels_);
        glyph.y = 2400;
        glyph.color = kRed;
        std::vector<display::TextLineGlyph> glyphs{glyph};
        face.held = true;
        draw(glyphs);
        face.held = false;
    }

    HeldFace face;

private:
    int32_t pixels_;
};

// Another thread may purge a line's faces whenever the line does not hold them: the anti-aliasing
// engine, the outlines of the software build, the hit build and the GPU renderer read them only
// while it does.
TEST(TextLineDraw, FacesAreReadOnlyWhileTheLineHoldsThem)
{
    for (int32_t pixels : {10, 200}) {
        SCOPED_TRACE(pixels);
        TextStage stage(kOneShape, false);
        display::SObject* node = stage.list().root()->firstChild->firstChild;
        display::SCharacter line(&stage.movie, display::SCharacter::textLineId, display::SCharacter::TextLine);
        node->character = &line;
        node->kind = display::SCharacter::TextLine;
        HeldLine view(pixels);
        node->makeAuxOwn().textLine = &view;
        stage.draw();
        const display::RenderTransform rt;
        display::drawTextLine(*node, rt, 1);
        displaytest::RecordingGpu gpu;
        display::drawTextLine(*node, rt, gpu);
        EXPECT_GE(view.face.inside, 3);
        EXPECT_EQ(view.face.outside, 0);
        node->makeAuxOwn().textLine = nullptr;
        node->character = nullptr;
    }
}

} // namespace
} // namespace displaytest
