#include "platform/ios/views/PlatformWebViewIOS.h"

#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/TextControls.h"
#include "platform/host/uikit/WebView.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// The script StageWebView's side: what its events would be.
class WebViewEvents final : public api::CoreWebViewClient
{
public:
    bool onLocationChanging(const std::string& url) override
    {
        lines.push_back("locationChanging " + url);
        return false;
    }
    void onLocationChange() override { lines.push_back("locationChange"); }
    void onError(const std::string& text, int32_t errorID) override { lines.push_back("error " + std::to_string(errorID) + " " + text); }
    void onComplete() override { lines.push_back("complete"); }
    void onFocusIn(int32_t direction) override { lines.push_back("focusIn " + std::to_string(direction)); }
    void onFocusOut(int32_t direction) override { lines.push_back("focusOut " + std::to_string(direction)); }

    std::vector<std::string> lines;
};

class PlatformWebViewIOSTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        player = std::make_unique<CTPlayer>(async, nullptr);
        stageView = controller.stageView();
        stageView->setFrame({0, 0, 320, 480});
        stageView->setPlayer(player.get());
        player->stageView = stageView;
        web = std::make_unique<PlatformWebViewIOS>(player.get(), events);
        web->attachToStageView(nullptr);
        web->webView().setFrame({20, 300, 200, 100});
    }

    void TearDown() override
    {
        web.reset();
        player->stageView = nullptr;
        stageView->setPlayer(nullptr);
        player.reset();
        ShellTest::TearDown();
    }

    void keyboard(const char* notice, const cg::Rect& frame)
    {
        ns::NotificationCenter::defaultCenter().post({notice, nullptr, {{ui::Keyboard::kFrameEndKey, ui::Keyboard::rectString(frame)}}});
        ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    }

    player::ASyncManager async;
    std::unique_ptr<CTPlayer> player;
    CTStageViewController controller;
    CTStageView* stageView = nullptr;
    WebViewEvents events;
    std::unique_ptr<PlatformWebViewIOS> web;
};

TEST_F(PlatformWebViewIOSTest, HitsOfTheStageViewMoveTheFocusInOnceAndOut)
{
    ASSERT_EQ(web->webView().superview(), stageView);
    EXPECT_EQ(web->webView().tag(), 467798);
    for (const cg::Point point : {cg::Point {50, 350}, cg::Point {60, 360}, cg::Point {10, 10}, cg::Point {300, 450}, cg::Point {219, 399}})
        stageView->hitTest(point, nullptr);
    EXPECT_EQ(events.lines, (std::vector<std::string> {"focusIn 1", "focusOut 1", "focusIn 1"}));
    EXPECT_EQ(web->tapPoint, (cg::Point {219, 399}));
    stageView->hitTest({5, 5}, nullptr);
    EXPECT_EQ(web->tapPoint, (cg::Point {0, 0}));

    web->dispose();
    stageView->hitTest({50, 350}, nullptr);
    EXPECT_EQ(events.lines.size(), 4u) << "a disposed view reports nothing";
}

TEST_F(PlatformWebViewIOSTest, OnlyFailuresOfTheLoadAskedForReachScript)
{
    CTStageWebViewController& controller = web->controller();
    ui::WebView& view = web->webView();
    view.loadHTMLString("<p>shown</p>", "http://a.example/shown");
    for (int turn = 0; turn < 3; ++turn)
        ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    ASSERT_EQ(view.requestUrl(), "http://a.example/shown");
    const struct {
        const char* domain;
        int32_t code;
        const char* lastRequested;
        bool heard;
    } failures[] = {{"WebKitErrorDomain", 102, "http://a.example/shown", false},
                    {"webkiterrordomain", 102, "http://a.example/shown", false},
                    {"NSURLErrorDomain", -999, "http://a.example/other", false},
                    {"NSURLErrorDomain", -999, "HTTP://A.EXAMPLE/SHOWN", true},
                    {"NSURLErrorDomain", -1005, "http://a.example/other", true}};
    for (const auto& failure : failures) {
        events.lines.clear();
        controller.setLastRequestedURL(failure.lastRequested);
        controller.didFailLoad(view, {failure.domain, failure.code, "it failed", failure.lastRequested});
        EXPECT_EQ(events.lines, failure.heard ? std::vector<std::string> {"error 0 it failed"} : std::vector<std::string> {})
            << failure.domain << " " << failure.code << " " << failure.lastRequested;
    }
}

TEST_F(PlatformWebViewIOSTest, AKeyboardOverTheTapPansTheStageAndBack)
{
    const cg::Rect keys {0, 264, 320, 216};
    keyboard(ui::Keyboard::kWillShowNotification, keys);
    EXPECT_FALSE(web->controller().isSoftKeyboardActiveForWebView()) << "no tap on the view yet";

    stageView->hitTest({50, 350}, nullptr);
    keyboard(ui::Keyboard::kWillShowNotification, keys);
    EXPECT_TRUE(web->controller().isSoftKeyboardActiveForWebView());
    EXPECT_EQ(web->keyboardHeight, 216);
    EXPECT_TRUE(controller.stageWebViewScrolled());
    ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_LT(stageView->transform().ty, 0) << "the view's top moved into the part left visible";

    keyboard(ui::Keyboard::kWillHideNotification, keys);
    ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_FALSE(web->controller().isSoftKeyboardActiveForWebView());
    EXPECT_FALSE(controller.stageWebViewScrolled());
    EXPECT_EQ(stageView->transform().ty, 0);
    EXPECT_EQ(web->keyboardHeight, 0);

    stageView->hitTest({50, 100}, nullptr);
    stageView->hitTest({50, 350}, nullptr);
    keyboard(ui::Keyboard::kWillShowNotification, {0, 400, 320, 80});
    EXPECT_EQ(web->keyboardHeight, 0) << "a keyboard clear of the tap moves nothing";
    EXPECT_FALSE(controller.stageWebViewScrolled());
}

} // namespace
} // namespace platform
