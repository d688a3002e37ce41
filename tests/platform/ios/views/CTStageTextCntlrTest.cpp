#include "platform/host/core/ScriptedInput.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/PrivateFonts.h"
#include "platform/host/uikit/TextControls.h"
#include "platform/host/uikit/TouchInput.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/views/CTStageTextCntlr.h"
#include "platform/ios/views/RestrictMap.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// The StageText side of the controller, as lines of what script would see.
class Entries final : public CTStageTextEntries
{
public:
    void editingBegan() override { lines.push_back("focusIn"); }
    void editingEnded() override { lines.push_back("focusOut"); }
    void textChanged() override { lines.push_back("change"); }
    bool keyboardActivating() override
    {
        lines.push_back("softKeyboardActivating");
        return cancelActivating;
    }
    void keyboardShown(const display::SRECT& r) override
    {
        lines.push_back("softKeyboardActivate " + std::to_string(r.xmin) + " " + std::to_string(r.xmax) + " " + std::to_string(r.ymin) + " " +
                        std::to_string(r.ymax));
    }
    void keyboardHidden(int32_t trigger) override { lines.push_back(std::string("softKeyboardDeactivate ") + (trigger == 1 ? "userTriggered" : "contentTriggered")); }
    bool returnPressed() override
    {
        lines.push_back("keyDown 13");
        lines.push_back("keyUp 13");
        return false;
    }
    int32_t maxChars() const override { return limit; }
    int32_t contentVersion() const override { return version; }

    std::vector<std::string> lines;
    bool cancelActivating = false;
    int32_t limit = 0;
    int32_t version = 15;
};

// A player on the stage view of a stage view controller in a window, at the profile's scale.
class CTStageTextCntlrTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::host::testing::usePrivateFonts());
        ShellTest::SetUp();
        ui::Keyboard::reset();
    }

    // A phone at two pixels a point whose descriptor asks for them.
    void usePhone(const std::string& extra = "")
    {
        useProfile("iphone5-ios7");
        useInfo("{'CFBundleIdentifier': 'org.example.Game', 'CFBundleExecutable': 'Game', 'CTRequestedDisplayResolution': 'high'" + extra + "}");
    }

    // After the profile and the Info.plist are chosen.
    void start(bool multiline)
    {
        ui::Keyboard::reset();
        player = std::make_unique<CTPlayer>(async, nullptr);
        player->movieStarted = true;
        stageController = std::make_unique<CTStageViewController>();
        window = std::make_unique<ui::Window>(cg::Rect {0, 0, 320, 568});
        window->setRootViewController(stageController.get());
        stageView = stageController->stageView();
        stageView->setPlayer(player.get());
        controller = std::make_unique<CTStageTextCntlr>(entries, multiline);
        controller->setStage(stageView, stageController.get());
    }

    void TearDown() override
    {
        // The stage's pan animations end.
        ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
        controller.reset();
        if (stageView)
            stageView->setPlayer(nullptr);
        window.reset();
        stageController.reset();
        player.reset();
        ui::Keyboard::reset();
        ShellTest::TearDown();
    }

    void play(const std::string& script)
    {
        host::ScriptedInput input;
        std::string error;
        ASSERT_TRUE(input.parse(script, "input", error)) << error;
        ui::KeyboardInput keyboard(nullptr);
        ui::TouchInput touches(*window, &keyboard);
        for (const host::InputEvent& event : input.events())
            touches.deliver(event);
    }

    player::ASyncManager async;
    std::unique_ptr<CTPlayer> player;
    std::unique_ptr<CTStageViewController> stageController;
    std::unique_ptr<ui::Window> window;
    CTStageView* stageView = nullptr;
    Entries entries;
    std::unique_ptr<CTStageTextCntlr> controller;
};

TEST_F(CTStageTextCntlrTest, TheTypingFilterKeepsTheLimitAndTheRestrictText)
{
    struct Case {
        const char* name;
        bool multiline;
        int32_t version;
        int32_t limit;
        const char16_t* restrict;
        const char* start;
        const char* typing;
        const char* expected;
    };
    const Case cases[] = {
        {"older content deletes down to the limit", false, 13, 3, nullptr, "abcde", "0 key 8", "abcd"},
        {"older content refuses growth", false, 13, 3, nullptr, "abcde", "0 text \"x\"", "abcde"},
        {"v14 refuses a deletion that leaves more than 3", false, 14, 3, nullptr, "abcde", "0 key 8", "abcde"},
        {"v14 types up to the limit", false, 14, 3, nullptr, "ab", "0 text \"x\"\n0 text \"y\"", "abx"},
        {"a refused paste leaves the text", false, 15, 0, u"a-z", "ab", "0 text \"cd9\"", "ab"},
        {"an allowed paste goes in whole", false, 15, 0, u"a-z", "ab", "0 text \"cd\"", "abcd"},
        {"deletion passes any restrict text", false, 15, 0, u"", "ab", "0 key 8", "a"},
        {"Return without a newline in restrict", true, 15, 0, u"a-z", "ab", "0 key 13", "ab"},
        {"Return with one", true, 15, 0, u"a-z\n", "ab", "0 key 13", "ab\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries.version = c.version;
        entries.limit = c.limit;
        start(c.multiline);
        if (c.restrict)
            controller->setRestrictMap(std::make_unique<RestrictMap>(c.restrict, true));
        controller->setText(c.start);
        controller->beginEditing();
        play(c.typing);
        EXPECT_EQ(controller->text(), c.expected);
    }
}

TEST_F(CTStageTextCntlrTest, ASingleLineStoresATabAsASpace)
{
    start(false);
    controller->setText("a\tb");
    EXPECT_EQ(controller->text(), "a b");
    start(true);
    controller->setText("a\tb");
    EXPECT_EQ(controller->text(), "a\tb");
}

TEST_F(CTStageTextCntlrTest, SelectionIsClampedAndASingleLineSelectsOnlyTheWholeText)
{
    start(true);
    controller->setText("abc");
    controller->setSelectionFrom(5, 2);
    EXPECT_EQ(controller->selectionStartIndex(), 2);
    EXPECT_EQ(controller->selectionEndIndex(), 3);
    controller->setSelectionFrom(-1, 0);
    EXPECT_EQ(controller->selectionStartIndex(), 0);
    EXPECT_EQ(controller->selectionEndIndex(), 3);

    start(false);
    controller->setText("abc");
    controller->setSelectionFrom(0, 2);
    EXPECT_EQ(controller->textView().selectedRange(), (ui::TextRange {3, 0})) << "a part of one line is never selected";
    controller->setSelectionFrom(3, 0);
    EXPECT_EQ(controller->textView().selectedRange(), (ui::TextRange {0, 3}));
    EXPECT_EQ(controller->selectionStartIndex(), -1);
    EXPECT_EQ(controller->selectionEndIndex(), -1);

    entries.version = 14;
    start(false);
    controller->setText("abc");
    controller->setSelectionFrom(0, 3);
    EXPECT_EQ(controller->textView().selectedRange(), (ui::TextRange {3, 0})) << "older content selects nothing";
}

TEST_F(CTStageTextCntlrTest, ATapBringsTheKeyboardAndReturnDismissesIt)
{
    usePhone();
    start(false);
    controller->updateViewPort({10, 20, 200, 30});
    play("0 tap 50 30");
    ASSERT_TRUE(controller->textView().isFirstResponder());
    // 216 points of keyboard at the foot of a 568-point screen, at two pixels a point.
    const std::vector<std::string> shown {"softKeyboardActivating", "focusIn", "softKeyboardActivate 0 640 704 1136"};
    EXPECT_EQ(entries.lines, shown);

    entries.lines.clear();
    play("0 key 13");
    const std::vector<std::string> dismissed {"keyDown 13", "keyUp 13", "focusOut", "softKeyboardDeactivate userTriggered"};
    EXPECT_EQ(entries.lines, dismissed);
    EXPECT_FALSE(ui::Keyboard::isVisible());

    entries.lines.clear();
    controller->beginEditing();
    controller->endEditing();
    EXPECT_EQ(entries.lines.back(), "softKeyboardDeactivate contentTriggered") << "the trigger went back to content";
}

TEST_F(CTStageTextCntlrTest, ACancelledActivationKeepsTheKeyboardDown)
{
    start(false);
    controller->updateViewPort({10, 20, 200, 30});
    entries.cancelActivating = true;
    play("0 tap 50 30");
    EXPECT_FALSE(controller->textView().isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_EQ(entries.lines, std::vector<std::string> {"softKeyboardActivating"});

    entries.cancelActivating = false;
    controller->setEditable(false);
    play("0 tap 50 30");
    EXPECT_FALSE(controller->textView().isFirstResponder()) << "not editable";
}

TEST_F(CTStageTextCntlrTest, AFieldUnderTheKeyboardPansTheStageUnlessTheDescriptorSaysNone)
{
    usePhone();
    start(false);
    controller->updateViewPort({10, 340, 200, 30});
    controller->beginEditing();
    const cg::AffineTransform panned = stageController->pendingTransform();
    EXPECT_LT(panned.ty, 0) << "the stage moves up";
    // The field's centre in the visible 352 points.
    EXPECT_DOUBLE_EQ(panned.ty, -(340 - (352 - 30) / 2.0));
    controller->endEditing();
    EXPECT_EQ(stageController->pendingTransform().ty, 0) << "back down with the keyboard";

    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    usePhone(", 'CTSoftKeyboardBehavior': 'none'");
    entries.lines.clear();
    start(false);
    controller->updateViewPort({10, 340, 200, 30});
    controller->beginEditing();
    EXPECT_EQ(stageController->pendingTransform().ty, 0);
    EXPECT_EQ(entries.lines.back(), "softKeyboardActivate 0 640 704 1136") << "the events still come";
}

TEST_F(CTStageTextCntlrTest, ClippingKeepsTheControlWhereItWasOnTheStage)
{
    start(false);
    controller->updateViewPort({40, 50, 100, 20});
    controller->clipToRect({30, 40, 60, 60});
    ASSERT_NE(controller->clippingView(), nullptr);
    EXPECT_EQ(controller->clippingView()->superview(), stageView);
    EXPECT_EQ(controller->textView().superview(), controller->clippingView());
    EXPECT_EQ(controller->textView().frame(), (cg::Rect {10, 10, 100, 20}));
    controller->updateViewPort({50, 50, 100, 20});
    EXPECT_EQ(controller->textView().frame(), (cg::Rect {20, 10, 100, 20}));
    controller->removeClip();
    EXPECT_EQ(controller->clippingView(), nullptr);
    EXPECT_EQ(controller->textView().superview(), stageView);
    EXPECT_EQ(controller->textView().frame(), (cg::Rect {50, 50, 100, 20}));
    controller->setStage(nullptr, nullptr);
    EXPECT_EQ(controller->textView().superview(), nullptr);
}

} // namespace
} // namespace platform
