#include "platform/host/cg/Font.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/testing/InkBounds.h"
#include "platform/host/testing/PrivateFonts.h"

#include <gtest/gtest.h>
#include <vector>

namespace platform::cg {
namespace {

struct Canvas
{
    static constexpr int32_t kWidth = 40, kHeight = 30;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight * 4, 0);
    TextBitmapContext context{pixels.data(), kWidth, kHeight, kWidth * 4, TextBitmapContext::kPremultipliedBGRA};

    // The rows and columns holding any non-zero alpha: left, top, right, bottom (exclusive).
    std::vector<int32_t> inkBounds() const
    {
        return platform::host::testing::inkBounds(kWidth, kHeight,
                                                  [&](int32_t x, int32_t y) { return (context.pixelAt(x, y) >> 24) != 0; });
    }
};

TEST(TextBitmapContext, FillsWithYUpInsideTheClipAndRestoresState)
{
    Canvas canvas;
    canvas.context.setFillColor(1, 0, 0, 1);
    canvas.context.saveGState();
    canvas.context.clipToRect(0, 0, 10, 100);
    canvas.context.translateCTM(2, 0);
    canvas.context.fillRect(0, 0, 20, 5);
    canvas.context.restoreGState();
    // Bottom rows (y up from 0 to 5), columns 2 to 10 by the clip.
    EXPECT_EQ(canvas.inkBounds(), (std::vector<int32_t>{2, 25, 10, 30}));
    EXPECT_EQ(canvas.context.pixelAt(5, 29), 0xffff0000u);

    canvas.context.setFillColor(0, 0, 1, 0.5);
    canvas.context.fillRect(30, 0, 1, 1);
    EXPECT_EQ(canvas.context.pixelAt(30, 29), 0x80000080u);
}

TEST(TextBitmapContext, StrokesOnePixelSegments)
{
    Canvas canvas;
    canvas.context.setStrokeColor(0, 1, 0, 1);
    const Point segment[2] = {{3.5, 10.5}, {12.5, 10.5}};
    canvas.context.strokeLineSegments(segment, 2);
    EXPECT_EQ(canvas.inkBounds(), (std::vector<int32_t>{3, 19, 13, 20}));

    // A segment reaching far outside is walked only where it can show.
    Canvas far;
    far.context.setStrokeColor(0, 1, 0, 1);
    const Point across[2] = {{-1e12, 5.5}, {1e12, 5.5}};
    far.context.strokeLineSegments(across, 2);
    EXPECT_EQ(far.inkBounds(), (std::vector<int32_t>{0, 24, Canvas::kWidth, 25}));
}

TEST(TextBitmapContext, GlyphsAreCoverageAboveTheBaselineAtTheTextPosition)
{
    ASSERT_TRUE(host::testing::usePrivateFonts());
    auto font = Font::createWithFontName("LiberationSans");
    ASSERT_TRUE(font);
    Canvas canvas;
    canvas.context.setFont(font.get());
    canvas.context.setFontSize(20);
    canvas.context.setFillColor(1, 1, 1, 1);
    canvas.context.translateCTM(5, 10);
    // Glyph 36 is "A" in Liberation Sans; an advance moves the second copy 15 points right.
    const uint16_t glyphs[2] = {36, 36};
    const Point advances[2] = {{15, 0}, {15, 0}};
    canvas.context.showGlyphsWithAdvances(glyphs, advances, 2);
    const auto bounds = canvas.inkBounds();
    // "A" at 20 points stands about 14 pixels tall on the baseline (row 20 from the top).
    EXPECT_GE(bounds[0], 4);
    EXPECT_LE(bounds[0], 6);
    EXPECT_GE(bounds[2], 32);
    EXPECT_LE(bounds[2], 35);
    EXPECT_EQ(bounds[3], 20);
    EXPECT_GE(bounds[1], 5);
    EXPECT_LE(bounds[1], 7);

    // Without a font nothing is drawn.
    Canvas empty;
    empty.context.setFontSize(20);
    empty.context.showGlyphsWithAdvances(glyphs, advances, 2);
    EXPECT_EQ(empty.inkBounds(), (std::vector<int32_t>{Canvas::kWidth, Canvas::kHeight, 0, 0}));
}

TEST(TextBitmapContext, GlyphPositionsFollowTheTransform)
{
    ASSERT_TRUE(host::testing::usePrivateFonts());
    auto font = Font::createWithFontName("LiberationSans");
    ASSERT_TRUE(font);
    Canvas canvas;
    canvas.context.setFont(font.get());
    canvas.context.setFontSize(20);
    // Turned half a circle about (20, 15): the glyph hangs below the baseline, left of the point.
    AffineTransform turn;
    turn.a = turn.d = -1;
    turn.tx = 20;
    turn.ty = 15;
    canvas.context.concatCTM(turn);
    const uint16_t glyph = 36;
    const Point position{0, 0};
    canvas.context.showGlyphsAtPositions(&glyph, &position, 1);
    const auto bounds = canvas.inkBounds();
    EXPECT_EQ(bounds[1], 15);
    EXPECT_LE(bounds[2], 21);
    EXPECT_GE(bounds[0], 5);
}

} // namespace
} // namespace platform::cg
