#include "platform/host/core/ScriptedInput.h"
#include "platform/host/core/Utf8.h"
#include "platform/host/testing/PrivateFonts.h"
#include "platform/host/uikit/TextControls.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/IOSViewClient.h"
#include "platform/ios/shell/TextEditController.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/ios/shell/ShellTest.h"
#include "text/field/RichEdit.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// The layers above the shell: one text field, its change events, the View's soft-keyboard events
// and the stage's panning, written down as lines.
class FakeServices final : public TextEditServices
{
public:
    text::RichEdit* focusedEditText(coreplayer::View&) override { return focused; }
    display::SRECT boundsInStage(text::RichEdit&) override { return bounds; }
    bool scaleProducts(text::RichEdit&, double& x, double& y) override
    {
        x = y = 1;
        return true;
    }
    void markChanged(text::RichEdit&) override {}
    bool dispatchChange(text::RichEdit& field) override
    {
        lines.push_back("change " + host::utf16ToUtf8(field.text()));
        return true;
    }
    bool compatibility(int32_t) override { return true; }
    int32_t lowestContentApiLevel() override { return 10; }
    bool usingGPUFullScreenScaling(coreplayer::View&) override { return false; }
    std::string styledFontName(const std::string& name, bool, bool) override { return name; }
    bool softKeyboardEvent(coreplayer::View&, int32_t kind, const display::SRECT&, bool userTriggered) override
    {
        static const char* const names[] = {"softKeyboardDeactivate", "softKeyboardActivate", "softKeyboardActivating"};
        lines.push_back(std::string(names[kind]) + (userTriggered ? " userTriggered" : " contentTriggered"));
        return kind == 2 && cancelActivating;
    }
    void softKeyboardHidden(coreplayer::View&) override { lines.push_back("softKeyboardHidden"); }
    bool softKeyboardTargetNeedsKeyboard(coreplayer::View&) override { return true; }
    void removeTextFocus(coreplayer::View&) override
    {
        lines.push_back("removeTextFocus");
        focused = nullptr;
    }
    void willBeginEditing(text::RichEdit&) override {}
    void scrollRectIntoView(const cg::Rect& rect, const cg::Rect& viewRect) override { pans.push_back({rect, viewRect}); }

    std::vector<std::pair<cg::Rect, cg::Rect>> pans;

    text::RichEdit* focused = nullptr;
    // 200 × 20 pixels at (10, 10).
    display::SRECT bounds {200, 4200, 200, 600};
    bool cancelActivating = false;
    std::vector<std::string> lines;
};

// Full screen as the test sets it.
class Client final : public coreplayer::ViewClient
{
public:
    using ViewClient::ViewClient;
    bool isFullScreen() override { return fullScreen; }
    bool isFullScreenInteractive() override { return interactive; }
    bool fullScreen = false;
    bool interactive = false;
};

// The key events the View sends to script.
class KeyLog final : public coreplayer::ViewScriptEvents
{
public:
    explicit KeyLog(std::vector<std::string>& lines) : lines_(lines) {}
    bool keyboardEvent(display::SObject*, const char* type, bool, int32_t charCode, int32_t, int32_t) override
    {
        lines_.push_back(std::string(type) + " " + std::to_string(charCode));
        return false;
    }
    bool editEvent(display::SObject*, const char*) override { return false; }
    bool textInputEvent(display::SObject*, const std::u16string&) override { return false; }
    bool broadcast(const char*, const char*) override { return false; }
    bool orientationEvent(const char*, bool, const char*, const char*) override { return false; }
    void fullScreenEvent(bool, bool) override {}

private:
    std::vector<std::string>& lines_;
};

// A player on a stage view at one pixel per point, the controller over it, and a single-line field
// "hello" with focus.
class TextEditControllerTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        // The field's text engine looks up fonts; the system's fontconfig setup leaks as it loads.
        ASSERT_TRUE(platform::host::testing::usePrivateFonts());
        ShellTest::SetUp();
        ui::Keyboard::reset();
        player = std::make_unique<CTPlayer>(async, nullptr);
        player->movieStarted = true;
        player->rootContentVersion = 10;
        stageView = std::make_unique<CTStageView>(cg::Rect {0, 0, 768, 1024}, nullptr);
        stageView->setContentSize(768, 1024);
        stageView->setPlayer(player.get());
        auto made = std::make_unique<Client>(player->view());
        client = made.get();
        player->view()->setClient(std::move(made));
        keyLog = std::make_unique<KeyLog>(services.lines);
        player->view()->setScriptEvents(keyLog.get());
        field.setFlag(text::RichEdit::kReadOnly, false);
        field.setText("hello", false);
        services.focused = &field;
        controller = std::make_unique<TextEditController>(*stageView, services);
    }

    void TearDown() override
    {
        controller.reset();
        stageView->setPlayer(nullptr);
        player.reset();
        stageView.reset();
        ui::Keyboard::reset();
        ShellTest::TearDown();
    }

    // Typing as the input script gives it.
    void type(const std::string& script)
    {
        host::ScriptedInput input;
        std::string error;
        ASSERT_TRUE(input.parse(script, "typing", error)) << error;
        ui::KeyboardInput keyboard(nullptr);
        for (const host::InputEvent& event : input.events())
            keyboard.deliver(event);
    }

    std::string fieldText() const { return host::utf16ToUtf8(field.text()); }

    player::ASyncManager async;
    std::unique_ptr<CTPlayer> player;
    std::unique_ptr<CTStageView> stageView;
    Client* client = nullptr;
    FakeServices services;
    std::unique_ptr<KeyLog> keyLog;
    text::RichEdit field;
    std::unique_ptr<TextEditController> controller;
};

TEST_F(TextEditControllerTest, OpeningASessionFillsTheControlAndBringsTheKeyboardUp)
{
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    ui::TextField& control = controller->textInputField();
    EXPECT_FALSE(control.isHidden());
    EXPECT_TRUE(control.isFirstResponder());
    EXPECT_EQ(control.text(), "hello");
    EXPECT_TRUE(field.flags() & text::RichEdit::kEditingSession);
    EXPECT_TRUE(controller->isKeyboardActive());
    EXPECT_EQ(services.lines, (std::vector<std::string> {"softKeyboardActivating contentTriggered", "softKeyboardActivate contentTriggered"}));

    services.lines.clear();
    EXPECT_TRUE(controller->showSoftKeyboard(true)) << "the same field again";
    EXPECT_TRUE(services.lines.empty());
    EXPECT_TRUE(control.isFirstResponder());
}

TEST_F(TextEditControllerTest, NoSessionInNonInteractiveFullScreenOrWhenScriptCancels)
{
    client->fullScreen = true;
    EXPECT_FALSE(controller->showSoftKeyboard(true));
    EXPECT_FALSE(controller->hasTextInputField());

    client->interactive = true;
    services.cancelActivating = true;
    EXPECT_TRUE(controller->showSoftKeyboard(true));
    EXPECT_FALSE(controller->hasTextInputField() && !controller->textInputField().isHidden());
    EXPECT_EQ(controller->focusedRichEdit(), nullptr);
    EXPECT_FALSE(ui::Keyboard::isVisible());
}

TEST_F(TextEditControllerTest, MaxCharsRefusesGrowthButNotDeletionOrReplacement)
{
    field.setMaxChars(5);
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    type("0 text \"x\"");
    EXPECT_EQ(fieldText(), "hello");
    EXPECT_EQ(services.lines.back(), "softKeyboardActivate contentTriggered") << "no change";
    type("0 key 8");
    EXPECT_EQ(fieldText(), "hell");
    controller->textInputField().setSelectedRange({0, 1});
    type("0 text \"y\"");
    EXPECT_EQ(fieldText(), "yell");
    EXPECT_EQ(services.lines.back(), "change yell");
}

TEST_F(TextEditControllerTest, RestrictAcceptsTheOtherCaseAndRefusesAnyBadCharacter)
{
    const std::u16string letters = u"a-z";
    field.setRestrict(&letters);
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    struct Case
    {
        const char* line;
        const char* text;
    };
    const Case cases[] = {{"0 text \"A\"", "helloA"}, {"0 text \"1\"", "helloA"}, {"0 text \"bc1\"", "helloA"}, {"0 text \"bc\"", "helloAbc"}};
    for (const Case& c : cases) {
        type(c.line);
        EXPECT_EQ(fieldText(), c.text) << c.line;
    }
}

TEST_F(TextEditControllerTest, AnUnchangedTextDispatchesNoChange)
{
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    controller->textInputField().setSelectedRange({4, 1});
    type("0 text \"o\"");
    EXPECT_EQ(fieldText(), "hello");
    EXPECT_EQ(services.lines.back(), "softKeyboardActivate contentTriggered");
}

TEST_F(TextEditControllerTest, ReturnSendsKey13AndEndsWithAUserTriggeredDeactivate)
{
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    services.lines.clear();
    type("0 key 13");
    const std::vector<std::string> expected {"keyDown 13", "keyUp 13", "removeTextFocus", "softKeyboardDeactivate userTriggered"};
    EXPECT_EQ(services.lines, expected);
    EXPECT_TRUE(controller->textInputField().isHidden());
    EXPECT_FALSE(controller->hasEditFieldObject());
    EXPECT_FALSE(controller->isKeyboardActive());
}

TEST_F(TextEditControllerTest, ASessionEndedByTheContentIsContentTriggered)
{
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    services.lines.clear();
    EXPECT_TRUE(controller->showSoftKeyboard(false));
    EXPECT_EQ(services.lines, std::vector<std::string> {"softKeyboardDeactivate contentTriggered"});
    EXPECT_FALSE(field.flags() & text::RichEdit::kEditingSession);
    EXPECT_TRUE(controller->textInputField().isHidden());
}

TEST_F(TextEditControllerTest, APasswordIsTypedInASecureControlAndCopiedWhole)
{
    field.setFlag(text::RichEdit::kPassword, true);
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    EXPECT_TRUE(controller->textInputField().secureTextEntry);
    type("0 text \"!\"");
    EXPECT_EQ(fieldText(), "hello!");
}

TEST_F(TextEditControllerTest, ANarrowFieldHasNoClearButton)
{
    struct Case
    {
        int32_t widthPixels;
        int32_t mode;
    };
    // At scale 1 the control is two points narrower than the field.
    const Case cases[] = {{60, ui::TextField::kClearNever}, {81, ui::TextField::kClearNever}, {82, ui::TextField::kClearAlways}};
    for (const Case& c : cases) {
        services.bounds = {200, 200 + c.widthPixels * 20, 200, 600};
        ASSERT_TRUE(controller->showSoftKeyboard(true));
        EXPECT_EQ(controller->textInputField().clearButtonMode, c.mode) << c.widthPixels;
        EXPECT_TRUE(controller->showSoftKeyboard(false));
    }
}

TEST_F(TextEditControllerTest, TheKeyboardAreaCountsOnlyWhileTheKeyboardIsUp)
{
    const double top = 1024 - host::DeviceProfile::current().keyboardHeight;
    EXPECT_FALSE(controller->isTouchPointInsideSoftKeyboardViewArea({10, 1000}));
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    EXPECT_DOUBLE_EQ(controller->cachedKeyboardHeight(), host::DeviceProfile::current().keyboardHeight);
    EXPECT_TRUE(controller->isTouchPointInsideSoftKeyboardViewArea({10, top}));
    EXPECT_FALSE(controller->isTouchPointInsideSoftKeyboardViewArea({10, top - 1}));
}

// The platform player's View client makes the controller when the layers above give the
// text-field services, and hands the keyboard and the edit field's notices to it.
TEST_F(TextEditControllerTest, ThePlayersViewClientEditsThroughItsController)
{
    player->createViewAndWindow(*stageView);
    coreplayer::ViewClient* plain = player->view()->client();
    EXPECT_FALSE(plain->isSoftKeyboardActive()) << "no controller, no keyboard";
    EXPECT_FALSE(plain->showSoftKeyboard(true));

    player->textEditServices = &services;
    player->createViewAndWindow(*stageView);
    coreplayer::ViewClient* client = player->view()->client();
    EXPECT_FALSE(client->isSoftKeyboardActive());
    EXPECT_FALSE(client->editTextNeedsNewGlobalBounds(&field));
    ASSERT_TRUE(client->showSoftKeyboard(false)) << "the flag is not looked at";
    EXPECT_TRUE(client->isSoftKeyboardActive());
    EXPECT_TRUE(client->editTextNeedsNewGlobalBounds(&field));
    const double top = 1024 - host::DeviceProfile::current().keyboardHeight;
    auto* ios = static_cast<coreplayer::IOSViewClient*>(client);
    EXPECT_TRUE(ios->isTouchPointInsideSoftKeyboardViewArea(10, top));
    client->hideSoftKeyboard();
    EXPECT_FALSE(client->isSoftKeyboardActive());
}

// A render after the edited field moved on the stage moves the control with it; a field no
// session edits is not followed.
TEST_F(TextEditControllerTest, TheControlFollowsTheEditedFieldWhenItMoves)
{
    player->textEditServices = &services;
    player->createViewAndWindow(*stageView);
    coreplayer::View& view = *player->view();
    auto* ios = static_cast<coreplayer::IOSViewClient*>(view.client());
    view.followEditedField();
    ASSERT_TRUE(ios->showSoftKeyboard(true));
    ui::TextField& control = ios->editController->textInputField();
    const cg::Rect before = control.frame();
    view.followEditedField();
    EXPECT_EQ(control.frame().x, before.x) << "first sight";
    services.bounds = {2200, 6200, 1200, 1600};
    view.followEditedField();
    EXPECT_EQ(control.frame().x, before.x + 100);
    EXPECT_EQ(control.frame().y, before.y + 50);

    ios->hideSoftKeyboard();
    services.bounds = {200, 4200, 200, 600};
    view.followEditedField();
    EXPECT_EQ(control.frame().x, before.x + 100) << "no session";
}

TEST_F(TextEditControllerTest, AMultilineFieldIsEditedInTheTextViewWithLineFeeds)
{
    field.setFlag(text::RichEdit::kMultiline, true);
    field.setText("a\rb", false);
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    ui::TextView& control = controller->textInputView();
    EXPECT_FALSE(control.isHidden());
    EXPECT_FALSE(controller->hasTextInputField());
    EXPECT_EQ(control.text(), "a\nb");
    EXPECT_EQ(control.contentInset().bottom, 0);
    type("0 key 13");
    EXPECT_EQ(control.text(), "\na\nb") << "Return types a line break at the field's caret";
    EXPECT_EQ(services.lines.back(), "change \ra\rb");
    EXPECT_TRUE(controller->showSoftKeyboard(false));
    EXPECT_TRUE(control.isHidden());
}

// The stage pans so that the field stays above the keyboard, and back once the keyboard is gone.
TEST_F(TextEditControllerTest, TheStagePansTheFieldAboveTheKeyboardAndBack)
{
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    const double keyboard = host::DeviceProfile::current().keyboardHeight;
    ASSERT_FALSE(services.pans.empty());
    const auto& [field, visible] = services.pans.back();
    EXPECT_EQ(field, controller->cachedEditFieldBounds());
    EXPECT_EQ(visible, (cg::Rect {0, 0, 768, 1024 - keyboard}));
    EXPECT_TRUE(controller->showSoftKeyboard(false));
    const cg::Rect whole {0, 0, 768, 1024};
    EXPECT_EQ(services.pans.back().first, whole);
    EXPECT_EQ(services.pans.back().second, whole);
}

TEST_F(TextEditControllerTest, TheTextViewsSelectionBecomesTheFields)
{
    field.setFlag(text::RichEdit::kMultiline, true);
    ASSERT_TRUE(controller->showSoftKeyboard(true));
    controller->textInputView().setSelectedRange({1, 3});
    EXPECT_EQ(field.selectionBegin(), 1);
    EXPECT_EQ(field.selectionEnd(), 4);
    field.setSelection(0, 2);
    controller->onEditTextSelectionChanged(false);
    EXPECT_EQ(controller->textInputView().selectedRange(), (ui::TextRange {0, 2})) << "and the field's back to the view";
}

} // namespace
} // namespace platform
