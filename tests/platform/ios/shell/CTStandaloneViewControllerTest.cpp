#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/RotationSimulator.h"
#include "platform/host/uikit/View.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <string>
#include <vector>

namespace platform {
namespace {

class ScriptOrientation final : public OrientationEvents
{
public:
    bool orientationChanging(const char* before, const char* after) override
    {
        lines.push_back(std::string("changing ") + before + " " + after);
        return !cancel;
    }
    void orientationChange(const char* before, const char* after) override { lines.push_back(std::string("change ") + before + " " + after); }
    void fullScreenChanged(bool fullScreen) override { lines.push_back(fullScreen ? "fullScreen" : "normal"); }

    bool cancel = false;
    std::vector<std::string> lines;
};

class CTStandaloneViewControllerTest : public testing::ShellTest
{
protected:
    void TearDown() override
    {
        ui::Application::shared().reset();
        ShellTest::TearDown();
    }

    void nextTurn() { ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0); }

    void loadStage(CTStandaloneViewController& controller)
    {
        controller.view();
        controller.stageDidLoad();
        nextTurn();
        ASSERT_TRUE(controller.isStageLoaded());
    }
};

TEST_F(CTStandaloneViewControllerTest, OrientationsFollowAspectRatioAndAutoOrientPerDevice)
{
    useProfile("iphone5-ios7");
    CTStandaloneViewController controller;
    controller.setAspectRatio(CTStandaloneViewController::kLandscape);
    EXPECT_EQ(controller.supportedInterfaceOrientations(), 8);
    controller.setAutoOrients(true);
    EXPECT_EQ(controller.supportedInterfaceOrientations(), 24);
    controller.setAspectRatio(CTStandaloneViewController::kAny);
    EXPECT_EQ(controller.supportedInterfaceOrientations(), 30);
    controller.setAutoOrients(false);
    EXPECT_EQ(controller.supportedInterfaceOrientations(), 2);
    controller.setAspectRatio(7);
    EXPECT_EQ(controller.supportedInterfaceOrientations(), 0);
}

TEST_F(CTStandaloneViewControllerTest, LandscapeIsRefusedToPortraitContentFromVersion21AndScriptMayCancel)
{
    CTStandaloneViewController controller;
    ScriptOrientation script;
    controller.setOrientationEvents(&script);
    controller.setAspectRatio(CTStandaloneViewController::kPortrait);
    controller.setAutoOrients(true);
    loadStage(controller);

    controller.setContentVersion(22);
    EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(3));
    controller.setContentVersion(20);
    EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(3));
    script.cancel = true;
    EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(4));
    EXPECT_EQ(controller.orientation(), 1);
    EXPECT_EQ(script.lines, (std::vector<std::string>{"changing default rotatedRight", "changing default rotatedLeft"}));
    // Content after version 23 is not asked before a system rotation.
    controller.setContentVersion(24);
    controller.setAspectRatio(CTStandaloneViewController::kAny);
    EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(4));
    EXPECT_EQ(script.lines.size(), 2u);
}

TEST_F(CTStandaloneViewControllerTest, AScriptRotationTurnsTheViewAndItsBoundsPastTheStatusBar)
{
    profile().systemVersion = "6.1";
    CTStandaloneViewController controller;
    ScriptOrientation script;
    controller.setOrientationEvents(&script);
    loadStage(controller);
    const cg::Rect before = controller.view()->bounds();

    controller.setOrientation(3);
    ASSERT_NE(controller.context(), nullptr);
    EXPECT_EQ(controller.context()->rotationDelta(), 90);
    EXPECT_DOUBLE_EQ(controller.context()->rotationTime(), CTViewRotationContext::kStatusBarAnimationSeconds);
    EXPECT_TRUE(controller.isReorienting());
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), 3);
    // A full-screen request during the rotation waits for its end.
    controller.setFullScreen(true);
    EXPECT_FALSE(controller.isFullScreen());

    nextTurn();
    EXPECT_EQ(controller.view()->bounds(), (cg::Rect{0, 0, before.height + 20, before.width - 20}));
    EXPECT_NEAR(controller.view()->transform().b, 1, 1e-12);
    EXPECT_EQ(controller.orientation(), 3);
    EXPECT_FALSE(controller.isReorienting());
    EXPECT_TRUE(controller.isFullScreen());
    EXPECT_EQ(script.lines, (std::vector<std::string>{"change default rotatedRight", "fullScreen"}));
}

TEST_F(CTStandaloneViewControllerTest, FullScreenDuringASystemRotationAppliesAtItsEnd)
{
    CTStandaloneViewController controller;
    loadStage(controller);
    controller.willRotateToInterfaceOrientation(2, ui::RotationSimulator::kDurationSeconds);
    controller.setFullScreen(true);
    EXPECT_FALSE(controller.isFullScreen());
    controller.didRotateFromInterfaceOrientation(1);
    EXPECT_TRUE(controller.isFullScreen());
    EXPECT_EQ(controller.orientation(), 2);
}

// A system rotation as the device turns: iOS 7 asks the controller's mask, iOS 5 asks it per
// orientation, which lets script cancel.
TEST_F(CTStandaloneViewControllerTest, TheRotationSimulatorTurnsTheInterfaceTheControllerAllows)
{
    useProfile("iphone5-ios7");
    CTStandaloneViewController controller;
    ScriptOrientation script;
    controller.setOrientationEvents(&script);
    controller.setContentVersion(20);
    controller.setAspectRatio(CTStandaloneViewController::kAny);
    ui::Window window({0, 0, 320, 568});
    window.setRootViewController(&controller);
    loadStage(controller);
    EXPECT_FALSE(ui::RotationSimulator::rotate(window, 4)) << "no auto-orient";
    controller.setAutoOrients(true);
    ASSERT_TRUE(ui::RotationSimulator::rotate(window, 4));
    EXPECT_EQ(controller.orientation(), 4);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), 4);
    EXPECT_EQ(controller.view()->bounds(), (cg::Rect{0, 0, 568, 300}));
    EXPECT_NEAR(controller.view()->transform().b, -1, 1e-12);
    EXPECT_EQ(script.lines, std::vector<std::string>{"change default rotatedLeft"});
    EXPECT_FALSE(ui::RotationSimulator::rotate(window, 4)) << "already there";

    profile().systemVersion = "5.1";
    script.lines.clear();
    script.cancel = true;
    EXPECT_FALSE(ui::RotationSimulator::rotate(window, 3));
    EXPECT_EQ(controller.orientation(), 4);
    EXPECT_EQ(script.lines, std::vector<std::string>{"changing rotatedLeft rotatedRight"});
    window.setRootViewController(nullptr);
}

TEST_F(CTStandaloneViewControllerTest, AnOrientationAskedBeforeTheStageLoadsWaitsForIt)
{
    CTStandaloneViewController controller;
    controller.view();
    controller.setOrientation(4);
    EXPECT_EQ(controller.pendingOrientation(), 4);
    EXPECT_EQ(controller.orientation(), 1);
    EXPECT_EQ(controller.context(), nullptr);
    controller.stageDidLoad();
    nextTurn();
    EXPECT_EQ(controller.context()->afterOrientation(), 4);
    nextTurn();
    EXPECT_EQ(controller.orientation(), 4);
}

} // namespace
} // namespace platform
