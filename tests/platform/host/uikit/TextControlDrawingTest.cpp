#include "platform/host/cg/Font.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/testing/InkBounds.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/host/testing/PrivateFonts.h"
#include "platform/host/uikit/Font.h"
#include "platform/host/uikit/TextControlDrawing.h"
#include "platform/host/uikit/TextControls.h"
#include "platform/host/uikit/WebView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

constexpr int32_t kWidth = 160, kHeight = 80;

// Left, top, right, bottom (exclusive) of the pixels whose alpha is set.
std::vector<int32_t> drawn(const TextInputControl& control, const cg::Rect& rect, double scale)
{
    std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0);
    drawTextControl(control, rect, scale, pixels.data(), kWidth, kHeight, kWidth * 4, cg::TextBitmapContext::kPremultipliedBGRA);
    return host::testing::inkBounds(kWidth, kHeight, [&](int32_t x, int32_t y) { return pixels[size_t(y * kWidth + x) * 4 + 3] != 0; });
}

TEST(TextControlDrawing, TheTextStandsInTheControlAsItsLookAsks)
{
    ASSERT_TRUE(host::testing::usePrivateFonts());
    const std::shared_ptr<const Font> font = Font::fontWithName("LiberationSans", 20);
    ASSERT_TRUE(font);
    const cg::Rect box {10, 10, 120, 40};
    struct Case
    {
        const char* what;
        const char* text;
        int32_t alignment;
        bool secure;
        Color background;
    };
    const Case cases[] = {
        {"left", "AA", TextInputControl::kAlignLeft, false, {0, 0, 0, 0}},
        {"right", "AA", TextInputControl::kAlignRight, false, {0, 0, 0, 0}},
        {"centred", "AA", TextInputControl::kAlignCenter, false, {0, 0, 0, 0}},
        {"secure", "AA", TextInputControl::kAlignLeft, true, {0, 0, 0, 0}},
        {"too long", "AAAAAAAAAAAAAAAAAAAA", TextInputControl::kAlignLeft, false, {0, 0, 0, 0}},
        {"on a background", "", TextInputControl::kAlignLeft, false, {1, 1, 1, 1}},
        {"empty", "", TextInputControl::kAlignLeft, false, {0, 0, 0, 0}},
    };
    std::vector<std::vector<int32_t>> bounds;
    for (const Case& c : cases) {
        TextField field;
        field.setFont(font);
        field.setText(c.text);
        field.textAlignment = c.alignment;
        field.secureTextEntry = c.secure;
        field.backgroundColor = c.background;
        bounds.push_back(drawn(field, box, 1));
    }
    const std::vector<int32_t>& left = bounds[0];
    // Two "A"s, about 14 pixels tall, centred in the 40-pixel height, from the left edge.
    EXPECT_GE(left[0], 10) << "left";
    EXPECT_LE(left[0], 12) << "left";
    EXPECT_NEAR(left[3] - left[1], 14, 2) << "left";
    EXPECT_NEAR((left[1] + left[3]) / 2.0, 30, 4) << "left";
    EXPECT_GE(bounds[1][2], 127) << "right";
    EXPECT_LE(bounds[1][2], 130) << "right";
    EXPECT_NEAR(bounds[2][0] - 10, 130 - bounds[2][2], 2) << "centred";
    // Bullets are smaller than the letters and hide them.
    EXPECT_LT(bounds[3][3] - bounds[3][1], left[3] - left[1]) << "secure";
    // Ink never leaves the control.
    EXPECT_EQ(bounds[4][2], 130) << "too long";
    EXPECT_EQ(bounds[5], (std::vector<int32_t> {10, 10, 130, 50})) << "on a background";
    EXPECT_EQ(bounds[6], (std::vector<int32_t> {kWidth, kHeight, 0, 0})) << "empty";
}

// Pages are not laid out here: a web view shows as a white panel under a grey bar holding the
// page's title over its URL, on its own and where it lies among a root's subviews.
TEST(TextControlDrawing, AWebViewShowsAsAPanelOfItsTitleOverItsUrl)
{
    ASSERT_TRUE(host::testing::usePrivateFonts());
    WebView webView({10, 5, 140, 70});
    WebView* web = &webView;
    View root({0, 0, kWidth, kHeight});
    root.addSubview(web);
    web->loadHTMLString("<title>Hall</title>", "http://example.invalid/hall");
    ASSERT_TRUE(host::testing::runMainLoopUntil([&] { return web->page().title == "Hall"; }));
    ASSERT_TRUE(showsTextControl(root));
    for (bool inTree : {false, true}) {
        SCOPED_TRACE(inTree ? "among the root's subviews" : "on its own");
        std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0);
        if (inTree)
            drawTextControlsIn(root, 1, pixels.data(), kWidth, kHeight, kWidth * 4, cg::TextBitmapContext::kBGRX);
        else
            drawPanel(*web, {10, 5, 140, 70}, 1, pixels.data(), kWidth, kHeight, kWidth * 4, cg::TextBitmapContext::kBGRX);
        const auto red = [&](int32_t x, int32_t y) { return pixels[size_t(y * kWidth + x) * 4 + 2]; };
        EXPECT_EQ(red(5, 40), 0) << "outside the view";
        EXPECT_EQ(red(145, 70), 255) << "the page is white";
        EXPECT_EQ(red(145, 7), 235) << "the bar is grey";
        // Ink of the two lines, dark on the bar.
        const std::vector<int32_t> ink = host::testing::inkBounds(kWidth, kHeight, [&](int32_t x, int32_t y) {
            return x >= 10 && x < 150 && y >= 5 && y < 75 && red(x, y) < 128;
        });
        EXPECT_GE(ink[0], 18);
        EXPECT_GE(ink[1], 5 + 8);
        EXPECT_LT(ink[3], 5 + 50);
        EXPECT_GT(ink[2] - ink[0], 60) << "the URL is longer than the title";
    }
}

// A text view starts at its container's top inset, moved by its scroll offset, a line for each
// break; twice the pixels a point draws twice as large.
TEST(TextControlDrawing, ATextViewStacksItsLinesFromItsScrolledTop)
{
    ASSERT_TRUE(host::testing::usePrivateFonts());
    const std::shared_ptr<const Font> font = Font::fontWithName("LiberationSans", 10);
    ASSERT_TRUE(font);
    TextView view;
    view.setFont(font);
    view.backgroundColor = {0, 0, 0, 0};
    view.setText("A\nA");
    const std::vector<int32_t> two = drawn(view, {0, 0, 80, 70}, 2);
    // Two lines of 2 × 7-pixel capitals, one line height apart, below the 16-pixel inset.
    EXPECT_GE(two[1], 16 + 2);
    EXPECT_NEAR(two[3] - two[1], font->lineHeight() * 2 + 14, 3);
    EXPECT_GE(two[0], 10);
    view.setContentOffset({0, 5}, false);
    const std::vector<int32_t> scrolled = drawn(view, {0, 0, 80, 70}, 2);
    EXPECT_EQ(scrolled[1], two[1] - 10);
}

TEST(TextControlDrawing, CharactersMapToTheFontsGlyphsAndAdvances)
{
    ASSERT_TRUE(host::testing::usePrivateFonts());
    auto font = cg::Font::createWithFontName("LiberationSans");
    ASSERT_TRUE(font);
    std::vector<uint8_t> pixels(4);
    cg::TextBitmapContext context(pixels.data(), 1, 1, 4, cg::TextBitmapContext::kPremultipliedBGRA);
    std::vector<uint16_t> glyphs;
    std::vector<cg::Point> advances;
    context.glyphsForCharacters(u"A", glyphs, advances);
    EXPECT_TRUE(glyphs.empty()) << "no font yet";
    context.setFont(font.get());
    context.setFontSize(20);
    // "A", a character outside the font, and one above the basic plane as a surrogate pair.
    context.glyphsForCharacters(u"A\uE000\U0001F600", glyphs, advances);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0], 36);
    EXPECT_NEAR(advances[0].x, 13.34, 0.01);
    EXPECT_EQ(glyphs[1], 0);
    EXPECT_EQ(advances[1].x, 0);
}

} // namespace
} // namespace platform::ui
