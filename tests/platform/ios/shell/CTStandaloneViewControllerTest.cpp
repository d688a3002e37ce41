#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/ImageView.h"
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
    // Held upright: a pad's loading stage would otherwise turn to the device.
    ui::Device::setOrientation(1);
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

// When the stage loads it starts hearing the device; an auto-orienting stage on a pad also turns
// to the side the device is held on, a phone's waits for the device to turn.
TEST_F(CTStandaloneViewControllerTest, OnAPadALoadingStageTurnsToTheDevice)
{
    for (const char* preset : {"ipad2-ios7", "iphone5-ios7"}) {
        useProfile(preset);
        ui::Device::setOrientation(4);
        CTStandaloneViewController controller;
        controller.setAutoOrients(true);
        loadStage(controller);
        EXPECT_TRUE(controller.isListeningForRotation());
        nextTurn();
        EXPECT_EQ(controller.orientation(), std::string(preset) == "ipad2-ios7" ? 4 : 1) << preset;
    }
    EXPECT_FALSE(ui::Device::isGeneratingDeviceOrientationNotifications()) << "a controller that goes stops listening";
}

TEST_F(CTStandaloneViewControllerTest, TheLaunchImageTurnsWithTheInterfaceUntilTheStageHasLoaded)
{
    struct Case
    {
        int64_t before, after;
        bool pad;
        int32_t rotation;
    };
    const Case cases[] = {{3, 1, false, 1}, {1, 4, false, 3}, {1, 3, false, 2}, {4, 2, false, 1}, {2, 1, false, 0},
                          {1, 1, true, 0},  {1, 4, true, 3},  {2, 3, true, 3},  {3, 4, true, 1},  {3, 3, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CTStandaloneViewController::launchImageRotation(c.before, c.after, c.pad), c.rotation)
            << c.before << " to " << c.after << " pad " << c.pad;

    // From iOS 8, content after version 24 turns the image on a system rotation before the stage loads.
    useProfile("iphone6plus-ios8");
    CTStandaloneViewController controller;
    controller.view();
    auto image = std::make_unique<ui::ImageView>(cg::Rect {0, 0, 414, 736}, "Default.png");
    ui::ImageView* shown = image.get();
    controller.storeImageView(std::move(image));
    controller.setContentVersion(24);
    controller.willRotateToInterfaceOrientation(4, ui::RotationSimulator::kDurationSeconds);
    EXPECT_EQ(shown->imageOrientation(), 0);
    controller.didRotateFromInterfaceOrientation(1);
    controller.setContentVersion(25);
    controller.willRotateToInterfaceOrientation(3, ui::RotationSimulator::kDurationSeconds);
    EXPECT_EQ(shown->imageOrientation(), CTStandaloneViewController::launchImageRotation(4, 3, false));
    controller.didRotateFromInterfaceOrientation(4);
    ASSERT_EQ(controller.imageView(), shown);
    loadStage(controller);
    EXPECT_EQ(controller.imageView(), nullptr) << "gone once the stage shows";
}

// From iOS 8 a script rotation hides a visible status bar for the turned interface; the next
// system rotation shows it again, and a system rotation keeps the full-screen state it found.
TEST_F(CTStandaloneViewControllerTest, FromIOS8AScriptRotationHidesTheStatusBarUntilTheNextSystemRotation)
{
    useProfile("iphone6plus-ios8");
    ui::Application& application = ui::Application::shared();
    application.setStatusBarOrientation(1);
    ui::Window window({0, 0, 414, 736});
    window.makeKeyAndVisible();
    CTStandaloneViewController controller;
    window.setRootViewController(&controller);
    loadStage(controller);

    controller.setOrientation(3);
    EXPECT_TRUE(controller.isUserInitiatedRotation());
    EXPECT_TRUE(controller.willHideStatusBar());
    EXPECT_EQ(controller.oldBounds(), window.bounds());
    EXPECT_EQ(application.statusBarOrientation(), 1) << "iOS 8 leaves the status bar's orientation to the system";
    EXPECT_FALSE(application.isStatusBarHidden());
    nextTurn();
    EXPECT_EQ(controller.orientation(), 3);
    EXPECT_TRUE(application.isStatusBarHidden());

    controller.setAutoOrients(true);
    ASSERT_TRUE(ui::RotationSimulator::rotate(window, 4));
    EXPECT_FALSE(controller.isUserInitiatedRotation());
    EXPECT_FALSE(controller.willHideStatusBar());
    EXPECT_FALSE(application.isStatusBarHidden());

    // Full screen survives a system rotation that shows the bar on its way.
    controller.setFullScreen(true);
    controller.willRotateToInterfaceOrientation(2, ui::RotationSimulator::kDurationSeconds);
    application.setStatusBarHidden(false);
    controller.willAnimateRotationToInterfaceOrientation(2, ui::RotationSimulator::kDurationSeconds);
    EXPECT_TRUE(application.isStatusBarHidden());
    controller.didRotateFromInterfaceOrientation(1);
    window.setRootViewController(nullptr);
}

} // namespace
} // namespace platform
