#include "platform/host/core/ScriptedInput.h"
#include "platform/host/testing/InkBounds.h"
#include "platform/host/testing/PrivateFonts.h"
#include "platform/host/uikit/Font.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/TextControlDrawing.h"
#include "platform/host/uikit/TextControls.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/views/CTStageText.h"
#include "player/core/ASyncManager.h"
#include "render/soft/raster/BitmapSurface.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// The script object's side: what its events would be.
class Events final : public api::StageTextCallback
{
public:
    void onFocusIn(bool began) override { lines.push_back(began ? "focusIn" : "editing ended"); }
    void onChange() override { lines.push_back("change"); }
    bool onSoftKeyboardActivating() override
    {
        lines.push_back("softKeyboardActivating");
        return false;
    }
    void onSoftKeyboardActivate(const display::SRECT& r) override { lines.push_back("softKeyboardActivate " + std::to_string(r.ymin) + " " + std::to_string(r.ymax)); }
    void onSoftKeyboardDeactivate(const char* trigger) override { lines.push_back(std::string("softKeyboardDeactivate ") + trigger); }
    bool onKeyEvent(int32_t charCode, int32_t, int32_t, bool down) override
    {
        lines.push_back(std::string(down ? "keyDown " : "keyUp ") + std::to_string(charCode));
        return false;
    }
    void onComplete() override { lines.push_back("complete"); }

    std::vector<std::string> lines;
};

class CTStageTextTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::host::testing::usePrivateFonts());
        ShellTest::SetUp();
        useProfile("iphone5-ios7");
        useInfo("{'CFBundleIdentifier': 'org.example.Game', 'CFBundleExecutable': 'Game', 'CTRequestedDisplayResolution': 'high'}");
        ui::Keyboard::reset();
        player = std::make_unique<CTPlayer>(async, nullptr);
        stageView = std::make_unique<CTStageView>(cg::Rect {0, 0, 320, 568}, nullptr);
        stageView->setPlayer(player.get());
        player->stageView = stageView.get();
    }

    void TearDown() override
    {
        host.reset();
        player->stageView = nullptr;
        stageView->setPlayer(nullptr);
        stageView.reset();
        player.reset();
        ui::Keyboard::reset();
        ShellTest::TearDown();
    }

    CTStageText& make(bool multiline, int32_t version = 15)
    {
        host = std::make_unique<CTStageText>(player.get(), events, multiline, version);
        return *host;
    }

    void type(const std::string& script)
    {
        host::ScriptedInput input;
        std::string error;
        ASSERT_TRUE(input.parse(script, "typing", error)) << error;
        ui::KeyboardInput keyboard(nullptr);
        for (const host::InputEvent& event : input.events())
            keyboard.deliver(event);
    }

    player::ASyncManager async;
    std::unique_ptr<CTPlayer> player;
    std::unique_ptr<CTStageView> stageView;
    Events events;
    std::unique_ptr<CTStageText> host;
};

TEST_F(CTStageTextTest, FontNamesMapDeviceNamesAndFindAStyledFace)
{
    struct Case {
        const char* family;
        bool bold;
        bool italic;
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"_sans", false, false, "Helvetica", "LiberationSans-Regular"},
        {"_SANS", true, false, "Helvetica-Bold", "LiberationSans-Bold"},
        {"_serif", false, true, "TimesNewRomanPS-ItalicMT", "LiberationSerif-Italic"},
        {"_typewriter", true, true, "CourierNewPS-BoldItalicMT", "LiberationMono-BoldItalic"},
        {"DejaVu Sans", true, false, "DejaVuSans-Bold", "DejaVuSans-Bold"},
        {"DejaVu Sans", true, true, "DejaVuSans-BoldOblique", "DejaVuSans-BoldOblique"},
        {"DejaVu Sans", false, true, "DejaVuSans-Oblique", "DejaVuSans-Oblique"},
        {"No Such Family", true, false, "No Such Family", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const std::string name = CTStageText::fontName(c.family, c.bold, c.italic);
        EXPECT_EQ(name, c.name);
        const std::shared_ptr<const ui::Font> font = ui::Font::fontWithName(name, 12);
        if (!c.file) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->face().path.find(c.file), std::string::npos) << font->face().path;
    }
}

TEST_F(CTStageTextTest, ThePointSizeIsTheFontSizeInPointsTimesTheStageScale)
{
    EXPECT_EQ(CTStageText::pointSize(24, 1, 2), 12);
    EXPECT_EQ(CTStageText::pointSize(25, 1, 2), 12) << "whole points first";
    EXPECT_EQ(CTStageText::pointSize(24, 1.5, 2), 18);
    EXPECT_EQ(CTStageText::pointSize(12, 1, 1), 12);

    CTStageText& text = make(false);
    text.fontSize = 24;
    text.fontFamily = u"";
    text.bold = true;
    text.color = 0xFF123456;
    text.changed(api::PlatformStageText::Change::font);
    const std::shared_ptr<const ui::Font> font = text.controller().textView().font();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pointSize(), 12) << "24 pixels on a screen of two pixels a point";
    EXPECT_NE(font->face().path.find("LiberationSans-Bold"), std::string::npos) << font->face().path;
    EXPECT_EQ(text.controller().textView().textColor, (ui::Color {0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}));
}

TEST_F(CTStageTextTest, TheControlsReportsReachTheScriptObject)
{
    CTStageText& text = make(false);
    text.addToStage(nullptr);
    EXPECT_EQ(text.controller().textView().superview(), stageView.get());
    text.text = u"hi";
    text.changed(api::PlatformStageText::Change::text);
    text.assignFocus();
    type("0 text \"!\"\n0 key 13");
    const std::vector<std::string> expected {"softKeyboardActivating", "focusIn", "softKeyboardActivate 704 1136", "change",
                                             "keyDown 13", "keyUp 13", "editing ended", "softKeyboardDeactivate userTriggered"};
    EXPECT_EQ(events.lines, expected);
    EXPECT_EQ(text.currentText(), u"hi!");
    text.removeFromStage(nullptr);
    EXPECT_EQ(text.controller().textView().superview(), nullptr);
}

TEST_F(CTStageTextTest, AnEmptyRestrictTextAllowsNothingAndNoneAllowsAll)
{
    CTStageText& text = make(false);
    text.restrict = u"";
    text.changed(api::PlatformStageText::Change::restrict);
    text.assignFocus();
    type("0 text \"a\"");
    EXPECT_EQ(text.currentText(), u"");
    text.restrict.reset();
    text.changed(api::PlatformStageText::Change::restrict);
    type("0 text \"a\"");
    EXPECT_EQ(text.currentText(), u"a");
}

TEST_F(CTStageTextTest, WordCodesBecomeUIKitValues)
{
    CTStageText& text = make(false);
    ui::TextInputControl& control = text.controller().textView();
    text.returnKeyLabel = 1;
    text.changed(api::PlatformStageText::Change::returnKeyLabel);
    EXPECT_EQ(control.returnKeyType, 9);
    text.textAlign = 2;
    text.changed(api::PlatformStageText::Change::textAlign);
    EXPECT_EQ(control.textAlignment, ui::TextInputControl::kAlignCenter);
    text.textAlign = 5;
    text.changed(api::PlatformStageText::Change::textAlign);
    EXPECT_EQ(control.textAlignment, ui::TextInputControl::kAlignRight);
    text.softKeyboardType = 5;
    text.changed(api::PlatformStageText::Change::softKeyboardType);
    EXPECT_EQ(control.keyboardType, 7);
    text.background = true;
    text.backgroundColor = 0xFF00FF00;
    text.changed(api::PlatformStageText::Change::background);
    EXPECT_EQ(control.backgroundColor, (ui::Color {0, 1, 0, 1}));
    text.background = false;
    text.changed(api::PlatformStageText::Change::background);
    EXPECT_EQ(control.backgroundColor.alpha, 0);
}

TEST_F(CTStageTextTest, TheViewportDrawsTheTextsInkOpaqueInItsColour)
{
    CTStageText& text = make(false);
    text.text = u"Hello";
    text.changed(api::PlatformStageText::Change::text);
    text.fontSize = 24;
    text.color = 0xFF123456;
    text.changed(api::PlatformStageText::Change::font);
    // 100 × 20 points over a stage drawn at two pixels a point: a viewport of 200 × 40 pixels.
    text.controller().updateViewPort({0, 0, 100, 20});
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "rows bottom up" : "rows top down");
        render::BitmapSurface surface(2, 240, 60, bottomUp);
        ASSERT_TRUE(text.drawViewPort(surface));
        const std::vector<int32_t> ink = host::testing::inkBounds(240, 60, [&](int32_t x, int32_t y) { return (surface.pixel(x, y) >> 24) != 0; });
        EXPECT_LT(ink[0], 20) << "the text starts at the left";
        EXPECT_GT(ink[2], ink[0] + 40) << "five letters wide";
        EXPECT_GE(ink[1], 0);
        EXPECT_LE(ink[2], 200) << "inside the viewport";
        EXPECT_LE(ink[3], 40);
        EXPECT_GT(ink[3] - ink[1], 10) << "glyphs of 12 points at two pixels a point";
        uint32_t darkest = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 240; ++x)
                if ((surface.pixel(x, y) >> 24) > (darkest >> 24))
                    darkest = surface.pixel(x, y);
        EXPECT_EQ(darkest, 0xFF123456u) << "full coverage is the colour, opaque";
    }
    render::BitmapSurface small(0, 20, 20);
    EXPECT_FALSE(text.drawViewPort(small)) << "16-bit surfaces are not drawn";
}

TEST_F(CTStageTextTest, AShownControlDrawsOverTheStageWithItsBorderClippedAndPansTheStageViewsController)
{
    CTStageViewController stageController;
    stageController.setStageView(*stageView);
    CTStageText& text = make(false);
    text.text = u"Hello";
    text.changed(api::PlatformStageText::Change::text);
    text.fontSize = 24;
    text.color = 0xFF123456;
    text.changed(api::PlatformStageText::Change::font);
    text.border = true;
    text.changed(api::PlatformStageText::Change::border);
    text.borderColor = 0xFFFF0000;
    text.changed(api::PlatformStageText::Change::borderColor);
    text.addToStage(nullptr);
    // Under the keyboard, which covers the stage view from 352 points down.
    text.controller().updateViewPort({20, 450, 100, 30});

    // Two pixels a point: the field covers pixels 40..240 by 900..960.
    constexpr int32_t kWidth = 640, kHeight = 1136;
    auto draw = [&] {
        render::BitmapSurface surface(2, kWidth, kHeight);
        EXPECT_TRUE(ui::showsTextControl(*stageView));
        ui::drawTextControlsIn(*stageView, 2, surface.rowAddress(0), kWidth, kHeight, surface.rowBytes(), cg::TextBitmapContext::kPremultipliedBGRA);
        return surface;
    };
    const render::BitmapSurface whole = draw();
    EXPECT_EQ(whole.pixel(40, 930), 0xFFFF0000u) << "a border of a point in its colour";
    EXPECT_EQ(whole.pixel(41, 930), 0xFFFF0000u);
    EXPECT_EQ(whole.pixel(42, 902), 0u) << "inside the border the field is clear";
    EXPECT_EQ(whole.pixel(200, 959), 0xFFFF0000u);
    EXPECT_EQ(whole.pixel(39, 930), 0u);
    const auto inkOf = [&](const render::BitmapSurface& surface) {
        return host::testing::inkBounds(kWidth, kHeight, [&](int32_t x, int32_t y) { return (surface.pixel(x, y) & 0xFFFFFF) == 0x123456; });
    };
    const std::vector<int32_t> ink = inkOf(whole);
    EXPECT_GE(ink[0], 42);
    EXPECT_LT(ink[2], 238);
    EXPECT_GT(ink[1], 902);
    EXPECT_LT(ink[3], 958);

    // Clipped at pixel 140: nothing shows right of it.
    text.clipToRect({0, 140, 0, 1136});
    ASSERT_NE(text.controller().clippingView(), nullptr);
    const render::BitmapSurface clipped = draw();
    EXPECT_EQ(clipped.pixel(40, 930), 0xFFFF0000u);
    EXPECT_EQ(clipped.pixel(200, 959), 0u);
    EXPECT_LE(inkOf(clipped)[2], 140);
    text.removeClip();

    text.assignFocus();
    EXPECT_LT(stageView->transform().ty, 0) << "the stage view's own controller moved it up";
    text.endEditing();
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_EQ(stageView->transform().ty, 0) << "and back once the keyboard went";
    text.removeFromStage(nullptr);
    EXPECT_FALSE(ui::showsTextControl(*stageView));
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
}

// In full screen with a source rectangle the stage view stretches the source over its bounds, so a
// viewport in stage pixels lands where that stretch puts it, not where the stage matrix would.
TEST_F(CTStageTextTest, AFullScreenViewportFollowsTheSourceRectangleOverTheStageView)
{
    ui::Application::shared().setStatusBarOrientation(1);
    ui::Window window {{0, 0, 320, 568}};
    CTStandaloneViewController root;
    window.setRootViewController(&root);
    root.view()->addSubview(stageView.get());
    root.setStageView(stageView.get());
    CTStageText& text = make(false);
    text.addToStage(nullptr);
    int stageStandIn = 0; // only whether the StageText has a stage matters to the mapping
    vm::VMObject* const stage = reinterpret_cast<vm::VMObject*>(&stageStandIn);

    player->fullScreenSourceRect = {0, 160, 0, 142};
    root.setFullScreen(true);
    ASSERT_EQ(root.view()->frame(), (cg::Rect {0, 142, 320, 284}));
    stageView->setContentSize(320, 284);
    // Two screen pixels a point and four view pixels a stage pixel: 10..50 by 20..30 stage pixels
    // are 20..100 by 40..60 points.
    events.lines.clear();
    text.setViewPort(stage, {10, 50, 20, 30});
    EXPECT_EQ(text.controller().textView().frame(), (cg::Rect {20, 40, 80, 20}));
    EXPECT_EQ(events.lines, (std::vector<std::string> {"complete"}));

    // A source that does not start at the stage's corner shifts the viewport with it.
    player->fullScreenSourceRect = {10, 170, 20, 162};
    text.setViewPort(stage, {10, 50, 20, 30});
    EXPECT_EQ(text.controller().textView().frame(), (cg::Rect {0, 0, 80, 20}));

    root.setFullScreen(false);
    text.removeFromStage(nullptr);
    stageView->removeFromSuperview();
    window.setRootViewController(nullptr);
}

} // namespace
} // namespace platform
