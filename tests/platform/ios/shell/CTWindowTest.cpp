#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/Window.h"
#include "display/DisplayList.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTWindow.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <string>
#include <vector>

namespace platform {
namespace {

class EventLog final : public WindowEventTarget
{
public:
    bool dispatch(const std::string& type, bool cancelable) override
    {
        lines.push_back(type + (cancelable ? " cancelable" : ""));
        return !(cancelable && cancelClosing);
    }
    void windowGone() override { lines.push_back("gone"); }
    bool cancelClosing = false;
    std::vector<std::string> lines;
};

using CTWindowTest = testing::ShellTest;

// What listens to a window learns when the window goes, so it never calls a destroyed one.
TEST_F(CTWindowTest, ItsListenerHearsWhenTheWindowIsDestroyed)
{
    EventLog script;
    {
        CTWindow window(nullptr, nullptr);
        window.setWindowObject(&script);
    }
    EXPECT_EQ(script.lines, (std::vector<std::string> {"gone"}));
}

TEST_F(CTWindowTest, OptionNamesReadBackAsScriptSeesThem)
{
    WindowOptions options;
    EXPECT_STREQ(options.typeName(), "normal");
    EXPECT_STREQ(options.systemChromeName(), "standard");
    EXPECT_STREQ(options.renderModeName(), "auto");
    EXPECT_EQ(options.setType("modal"), 0);
    EXPECT_EQ(options.type, 3);
    EXPECT_STREQ(options.typeName(), "lightweight");
    EXPECT_EQ(options.setSystemChrome("none"), 0);
    EXPECT_STREQ(options.systemChromeName(), "none");
    EXPECT_EQ(options.setRenderMode("direct"), 0);
    EXPECT_EQ(options.renderMode, 3u);
    EXPECT_EQ(options.setRenderMode("Direct"), WindowOptions::kInvalidParameterError);
    EXPECT_EQ(options.renderMode, 3u);
    options.systemChrome = 9;
    EXPECT_STREQ(options.systemChromeName(), "standard");
    options.renderMode = 4;
    EXPECT_EQ(options.renderModeName(), nullptr);
}

TEST_F(CTWindowTest, ClosesOncePassOfTheRunLoopLater)
{
    std::vector<CTWindow*> closed;
    EventLog script;
    CTWindow window(nullptr, [&](CTWindow& which) { closed.push_back(&which); });
    window.setWindowObject(&script);
    script.cancelClosing = true;
    EXPECT_FALSE(window.mayClose());

    window.close();
    window.close();
    EXPECT_TRUE(window.isClosing());
    EXPECT_FALSE(window.isClosed());
    window.activate();
    ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_TRUE(window.isClosed());
    EXPECT_EQ(closed, std::vector<CTWindow*>{&window});
    EXPECT_EQ(script.lines, (std::vector<std::string>{"closing cancelable", "closing", "close"}));
}

TEST_F(CTWindowTest, AWindowGoneBeforeItsIdleCloseIsLeftAlone)
{
    int closes = 0;
    auto window = std::make_unique<CTWindow>(nullptr, [&](CTWindow&) { ++closes; });
    window->close();
    window.reset();
    ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_EQ(closes, 0);
}

TEST_F(CTWindowTest, BoundsStayTheApplicationFrame)
{
    CTWindow window(nullptr, nullptr);
    const ui::Size frame = ui::Screen::main().applicationFrame();
    const CTWindow::Bounds expected {0, int32_t(frame.width), 0, int32_t(frame.height)};
    window.setX(10);
    window.setY(10);
    window.setWidth(100);
    window.setHeight(100);
    EXPECT_EQ(window.getBounds(), expected);
    ui::Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(window.getBounds().bottom, int32_t(ui::Screen::main().bounds().height));

    ui::Window screenWindow({0, 0, frame.width, frame.height});
    window.adoptStageWindow(&screenWindow);
    window.activate();
    EXPECT_TRUE(window.isKeyWindow());
    EXPECT_TRUE(window.isActive());
    window.setBusy(true);
    window.restore();
    EXPECT_TRUE(window.isActive());
    window.setBusy(false);
    window.restore();
    EXPECT_FALSE(window.isActive());
}

TEST_F(CTWindowTest, GoingInactiveSavesTheTabPositionAndFromVersion11TakesTheFocus)
{
    player::ASyncManager async;
    for (const int32_t version : {10, 11}) {
        CTPlayer player(async, nullptr);
        player.rootContentVersion = version;
        display::DisplayList& list = player.movieContent().mainList();
        display::SObject* focused = list.root();
        list.lastFocusObject = focused;
        list.focusObject = focused;
        EventLog script;
        CTWindow window(&player, nullptr);
        window.setWindowObject(&script);
        window.activate();
        window.restore();
        EXPECT_EQ(script.lines, (std::vector<std::string> {"activate", "deactivate"}));
        EXPECT_EQ(list.savedFocusObject, focused);
        EXPECT_EQ(list.focusObject, version >= 11 ? nullptr : focused) << version;
    }
}

} // namespace
} // namespace platform
