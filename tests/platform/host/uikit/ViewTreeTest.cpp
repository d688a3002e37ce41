#include "platform/host/core/DeviceProfile.h"
#include "platform/host/core/ScriptedInput.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/RotationSimulator.h"
#include "platform/host/uikit/Touch.h"
#include "platform/host/uikit/TouchInput.h"
#include "platform/host/uikit/ViewController.h"
#include "platform/host/uikit/Window.h"
#include "platform/host/testing/HostTest.h"

#include <cmath>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

using host::testing::HostTest;

// Writes every touch it gets as "view phase x y tapCount" in its own coordinates.
class RecordingView final : public View
{
public:
    RecordingView(const char* name, const cg::Rect& frame, std::vector<std::string>& log) : View(frame), name_(name), log_(log) {}

    void touchesBegan(const TouchSet& touches, const Event&) override { record("began", touches); }
    void touchesMoved(const TouchSet& touches, const Event&) override { record("moved", touches); }
    void touchesEnded(const TouchSet& touches, const Event&) override { record("ended", touches); }

private:
    void record(const char* phase, const TouchSet& touches)
    {
        for (Touch* touch : touches) {
            cg::Point at = touch->locationInView(this);
            log_.push_back(std::string(name_) + " " + phase + " " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " " +
                           std::to_string(touch->tapCount));
        }
    }

    const char* name_;
    std::vector<std::string>& log_;
};

class NamedController final : public ViewController
{
public:
    explicit NamedController(View& view) : view_(view) {}

protected:
    void loadView() override { setView(&view_); }

private:
    View& view_;
};

class ForwardingSink final : public host::InputSink
{
public:
    void deliver(const host::InputEvent& event) override { kinds.push_back(event.kind); }
    std::vector<host::InputEvent::Kind> kinds;
};

using ViewTreeTest = HostTest;

TEST_F(ViewTreeTest, HitTestAndConversionsFollowTheTree)
{
    std::vector<std::string> log;
    Window window({0, 0, 320, 480});
    RecordingView panel("panel", {10, 20, 100, 100}, log);
    RecordingView button("button", {50, 50, 20, 20}, log);
    RecordingView hiddenCover("cover", {0, 0, 320, 480}, log);
    window.addSubview(&panel);
    panel.addSubview(&button);
    window.addSubview(&hiddenCover);
    hiddenCover.setHidden(true);

    EXPECT_EQ(window.hitTest({65, 75}, nullptr), &button);
    EXPECT_EQ(window.hitTest({15, 25}, nullptr), &panel);
    EXPECT_EQ(window.hitTest({300, 400}, nullptr), &window);
    EXPECT_EQ(window.hitTest({-1, 0}, nullptr), nullptr);
    hiddenCover.setHidden(false);
    EXPECT_EQ(window.hitTest({65, 75}, nullptr), &hiddenCover);
    hiddenCover.setUserInteractionEnabled(false);
    EXPECT_EQ(window.hitTest({65, 75}, nullptr), &button);

    EXPECT_EQ(button.convertPointToView({0, 0}, nullptr), (cg::Point{60, 70}));
    EXPECT_EQ(panel.convertPointFromView({5, 5}, &button), (cg::Point{55, 55}));
    EXPECT_EQ(button.window(), &window);

    // A quarter turn about the panel's centre (60, 70): its top-left corner lands top-right.
    panel.setTransform(cg::AffineTransform::rotation(M_PI / 2));
    cg::Point corner = panel.convertPointToView({0, 0}, nullptr);
    EXPECT_NEAR(corner.x, 110, 1e-9);
    EXPECT_NEAR(corner.y, 20, 1e-9);
    cg::Point back = panel.convertPointFromView(corner, nullptr);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    panel.setTransform(cg::AffineTransform::scale(2, 2));
    EXPECT_EQ(panel.frame(), (cg::Rect{-40, -30, 200, 200}));
    EXPECT_EQ(panel.bounds(), (cg::Rect{0, 0, 100, 100}));
}

TEST_F(ViewTreeTest, ResponderChainRunsThroughControllersToTheWindow)
{
    std::vector<std::string> log;
    Window window({0, 0, 320, 480});
    View root;
    View child({0, 0, 10, 10});
    NamedController controller(root);
    window.setRootViewController(&controller);
    root.addSubview(&child);

    EXPECT_EQ(root.frame(), window.bounds());
    EXPECT_EQ(child.nextResponder(), &root);
    EXPECT_EQ(root.nextResponder(), &controller);
    EXPECT_EQ(controller.nextResponder(), &window);
    EXPECT_EQ(window.nextResponder(), nullptr);
    // With nobody answering at the top, the chained questions get their defaults.
    EXPECT_EQ(child.aspectRatio(), 3);
    EXPECT_FALSE(child.isFullScreen());
    EXPECT_EQ(child.orientation(), 0);
}

TEST_F(ViewTreeTest, ScriptedFingersBecomeTouchesOfTheViewTheyWentDownOn)
{
    std::vector<std::string> log;
    Window window({0, 0, 320, 480});
    RecordingView panel("panel", {10, 20, 100, 100}, log);
    window.addSubview(&panel);
    ForwardingSink rest;
    TouchInput input(window, &rest);

    host::ScriptedInput script;
    std::string error;
    ASSERT_TRUE(script.parse("0 tap 20 30\n"
                             "200 tap 25 30\n"          // within 0.35 s and 10 points: a second tap
                             "700 tap 25 30\n"          // too late: a first tap again
                             "1200 down 1 20 30\n"
                             "1220 move 1 200 300\n"     // leaves the panel: still the panel's finger
                             "1240 up 1 200 300\n"
                             "1300 move 2 1 1\n"         // never put down
                             "1310 up 3 1 1\n"
                             "1320 memory-warning\n",
                             "fingers", error))
        << error;
    ASSERT_TRUE(script.schedule(clock(), input));
    advanceMs(1500);

    std::vector<std::string> expected{"panel began 10 10 1",  "panel ended 10 10 1",   "panel began 15 10 2",
                                      "panel ended 15 10 2",  "panel began 15 10 1",   "panel ended 15 10 1",
                                      "panel began 10 10 1",  "panel moved 190 280 1", "panel ended 190 280 1"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(input.dropped(), (std::vector<std::string>{"move of finger 2 that is not down", "up of finger 3 that is not down"}));
    EXPECT_EQ(input.fingersDown(), 0u);
    EXPECT_EQ(rest.kinds, std::vector<host::InputEvent::Kind>{host::InputEvent::Kind::memoryWarning});
}

// Writes the rotation notices it hears and allows the orientations of its mask.
class RotatingController final : public ViewController
{
public:
    explicit RotatingController(View& view) : view_(view) {}

    int64_t supportedInterfaceOrientations() const override { return mask; }
    void willRotateToInterfaceOrientation(int64_t orientation, double) override { log.push_back("will " + std::to_string(orientation)); }
    void willAnimateRotationToInterfaceOrientation(int64_t orientation, double) override
    {
        log.push_back("animate " + std::to_string(orientation));
    }
    void didRotateFromInterfaceOrientation(int64_t from) override { log.push_back("did from " + std::to_string(from)); }

    int64_t mask = 30;
    std::vector<std::string> log;

protected:
    void loadView() override { setView(&view_); }

private:
    View& view_;
};

// From iOS 8 the window's bounds follow the interface; below it the window stays portrait and
// the root view is turned into the application frame. A refused orientation changes nothing.
TEST_F(ViewTreeTest, TheRotationSimulatorTurnsTheRootViewAsTheSystemVersionDoes)
{
    struct Case
    {
        const char* preset;
        cg::Rect window;
        cg::Rect rootBounds;
        double rootTransformB;
    };
    const Case cases[] = {{"iphone6plus-ios8", {0, 0, 736, 414}, {0, 0, 736, 394}, 0}, {"iphone5-ios7", {0, 0, 320, 568}, {0, 0, 568, 300}, 1}};
    for (const Case& c : cases) {
        host::DeviceProfile profile;
        ASSERT_TRUE(host::DeviceProfile::preset(c.preset, profile));
        host::DeviceProfile::setCurrent(&profile);
        Application::shared().reset();
        const double width = profile.screenWidth, height = profile.screenHeight;
        Window window({0, 0, width, height});
        View root;
        RotatingController controller(root);
        window.setRootViewController(&controller);
        controller.mask = 2;
        EXPECT_FALSE(RotationSimulator::rotate(window, 3)) << c.preset;
        EXPECT_TRUE(controller.log.empty());
        controller.mask = 30;
        // The input script's rotate line reaches the simulator through the window's input.
        host::ScriptedInput script;
        std::string error;
        ASSERT_TRUE(script.parse("0 rotate landscape-right\n", "rotate", error)) << error;
        TouchInput(window, nullptr).deliver(script.events().at(0));
        EXPECT_EQ(controller.log, (std::vector<std::string>{"will 3", "animate 3", "did from 1"}));
        EXPECT_EQ(Application::shared().statusBarOrientation(), 3);
        EXPECT_EQ(window.frame(), c.window) << c.preset;
        EXPECT_EQ(root.bounds(), c.rootBounds) << c.preset;
        EXPECT_NEAR(root.transform().b, c.rootTransformB, 1e-12) << c.preset;
        window.setRootViewController(nullptr);
    }
    host::DeviceProfile::setCurrent(nullptr);
    Application::shared().reset();
}

} // namespace
} // namespace platform::ui
