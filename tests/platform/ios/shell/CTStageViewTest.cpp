#include "platform/host/core/ScriptedInput.h"
#include "platform/host/uikit/Touch.h"
#include "platform/host/uikit/TouchInput.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTUtilities.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

// The stage view's three streams as lines: mouse ("down 200 200"), touch ("touch 3") and
// gesture ("gestureZoom 2 x y scale offsetX offsetY").
class StageInputLog final : public StageInputTarget, public CTStageViewDelegate
{
public:
    void mouseEvent(int32_t kind, int32_t x, int32_t y) override
    {
        const char* name = kind == kMouseDown ? "down" : kind == kMouseUp ? "up" : "move";
        lines.push_back(std::string(name) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void doubleClick(int32_t x, int32_t y) override { lines.push_back("double " + std::to_string(x) + " " + std::to_string(y)); }
    void touchEvent(const TouchEventData& data) override
    {
        if (recordTouches)
            lines.push_back("touch " + std::to_string(data.stage) + (data.primaryPoint ? " primary" : ""));
    }
    void gestureEvent(const GestureEventData& data) override
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s %d %d %d %g %g %g", data.type.c_str(), data.phase, data.localX, data.localY, data.scaleX,
                      data.offsetX, data.offsetY);
        lines.push_back(text);
        gestures.push_back(text);
    }
    bool touchMayHover(CTStageView&, ui::Touch&) override { return mayHover; }
    void touchDidHover(CTStageView&, ui::Touch&) override { lines.push_back("hover"); }

    bool recordTouches = true;
    bool mayHover = false;
    std::vector<std::string> lines;
    std::vector<std::string> gestures;
};

// A portrait window filled by the stage view; content as large as the view, so a view point p
// is the player point p × the display scale.
class CTStageViewTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        window = std::make_unique<ui::Window>(cg::Rect{0, 0, 320, 480});
        view = std::make_unique<CTStageView>(cg::Rect{0, 0, 320, 480}, nullptr);
        window->addSubview(view.get());
        view->setInputTarget(&recorder);
        view->setDelegate(&recorder);
        scale = CTUtilities::scale();
        view->setContentSize(int32_t(320 * scale), int32_t(480 * scale));
        input = std::make_unique<ui::TouchInput>(*window, nullptr);
    }

    void TearDown() override
    {
        script.cancel(clock());
        input.reset();
        view.reset();
        window.reset();
        ShellTest::TearDown();
    }

    void play(const std::string& lines, uint64_t untilMs)
    {
        std::string error;
        ASSERT_TRUE(script.parse(lines, "stage", error)) << error;
        ASSERT_TRUE(script.schedule(clock(), *input));
        advanceMs(untilMs);
    }

    // A view point as the player sees it.
    std::string at(double x, double y) const { return std::to_string(int32_t(x * scale)) + " " + std::to_string(int32_t(y * scale)); }

    StageInputLog recorder;
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<CTStageView> view;
    std::unique_ptr<ui::TouchInput> input;
    host::ScriptedInput script;
    double scale = 1;
};

TEST_F(CTStageViewTest, ATapIsAMouseClickAndATouchPoint)
{
    play("0 tap 100 100\n", 100);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"down " + at(100, 100), "touch 3 primary", "up " + at(100, 100), "touch 4 primary"}));
    EXPECT_EQ(view->trackedFingers(), 0u);
}

TEST_F(CTStageViewTest, AHoveringFingerPressesOnlyWhenLiftedInTime)
{
    recorder.mayHover = true;
    recorder.recordTouches = false;
    play("0 tap 100 100\n"
         "1000 down 1 100 100\n"
         "2000 up 1 100 100\n",
         2100);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"down " + at(100, 100), "up " + at(100, 100), "hover"}));
}

TEST_F(CTStageViewTest, ASecondTapDoubleClicksAfterItsMouseUp)
{
    recorder.recordTouches = false;
    play("0 tap 100 100\n"
         "200 tap 104 100\n",
         400);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"down " + at(100, 100), "up " + at(100, 100), "down " + at(104, 100),
                                                        "up " + at(104, 100), "double " + at(104, 100)}));
}

TEST_F(CTStageViewTest, CancelledTouchesEndLikeLiftedOnes)
{
    ui::Touch touch;
    touch.view = view.get();
    touch.window = window.get();
    touch.windowLocation = {100, 100};
    ui::Event event;
    event.allTouches = {&touch};
    view->touchesBegan({&touch}, event);
    touch.phase = ui::Touch::cancelled;
    view->touchesCancelled({&touch}, event);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"down " + at(100, 100), "touch 3 primary", "up " + at(100, 100), "touch 4 primary"}));
    EXPECT_EQ(view->trackedFingers(), 0u);
}

TEST_F(CTStageViewTest, TwoQuickFingersMakeOneTwoFingerTapAtTheirMidpoint)
{
    play("0 down 1 100 100\n"
         "100 down 2 110 100\n"
         "300 up 1 100 100\n"
         "350 up 2 110 100\n",
         1000);
    EXPECT_EQ(recorder.gestures, std::vector<std::string>{"gestureTwoFingerTap 8 " + at(105, 100) + " 1 0 0"});
}

TEST_F(CTStageViewTest, TwoFingersLiftedTooFarApartMakeNoTap)
{
    play("0 down 1 100 100\n"
         "100 down 2 110 100\n"
         "300 up 1 100 100\n"
         "900 up 2 110 100\n",
         1000);
    EXPECT_EQ(recorder.gestures, std::vector<std::string>{});
}

TEST_F(CTStageViewTest, ALongStraightStrokeSwipesOnce)
{
    struct Case
    {
        std::vector<cg::Point> moves;
        std::vector<std::string> gestures;
    };
    const Case cases[] = {
        {{{170, 110}, {250, 110}}, {"gestureSwipe 8 " + at(100, 100) + " 1 1 0"}},
        {{{95, 20}}, {"gestureSwipe 8 " + at(100, 100) + " 1 0 -1"}},
        {{{140, 140}}, {}},
    };
    for (const Case& c : cases) {
        recorder.gestures.clear();
        script.cancel(clock());
        // The script's times are the clock's: each stroke starts where the last one left it.
        uint64_t time = nowMs();
        std::string lines = std::to_string(time) + " down 1 100 100\n";
        for (const cg::Point& move : c.moves)
            lines += std::to_string(time += 100) + " move 1 " + std::to_string(int(move.x)) + " " + std::to_string(int(move.y)) + "\n";
        lines += std::to_string(time + 100) + " up 1 100 100\n";
        play(lines, 1000);
        EXPECT_EQ(recorder.gestures, c.gestures) << c.moves.back().x;
    }
}

TEST_F(CTStageViewTest, APinchZoomsFromBeginToEndWithScaleOne)
{
    // The second finger moves 20.2 points: past the start of a transform, and the fingers' distance
    // grows by 17.5 points (past zoom's 16) while the line turns 5.4 degrees (short of rotate's 6).
    play("0 down 1 100 100\n"
         "0 down 2 200 100\n"
         "100 move 2 217 111\n"
         "200 move 2 227 111\n"
         "300 up 2 227 111\n"
         "400 up 1 100 100\n",
         1000);
    ASSERT_EQ(recorder.gestures.size(), 3u);
    const std::string point = at(150, 100);
    EXPECT_EQ(recorder.gestures[0].rfind("gestureZoom 2 " + point + " 1.17", 0), 0u) << recorder.gestures[0];
    EXPECT_EQ(recorder.gestures[1].rfind("gestureZoom 1 " + point + " 1.09", 0), 0u) << recorder.gestures[1];
    EXPECT_EQ(recorder.gestures[2], "gestureZoom 4 " + point + " 1 0 0");
    EXPECT_EQ(view->gestureState().currentGesture(), CTGestureState::kZoom);
}

TEST_F(CTStageViewTest, AParallelMoveStartsAPanThatNeverZooms)
{
    play("0 down 1 100 100\n"
         "0 down 2 200 100\n"
         "100 move 1 110 100\n"
         "100 move 2 210 100\n"
         "200 move 1 125 100\n"   // 25 points: the pan starts
         "300 move 2 225 100\n"   // the same translation: nothing to report
         "400 move 2 300 100\n"   // the fingers part by 75 points: still only a pan
         "500 up 1 125 100\n"
         "600 up 2 300 100\n",
         1000);
    EXPECT_EQ(recorder.gestures, (std::vector<std::string>{"gesturePan 2 " + at(150, 100) + " 1 25 0", "gesturePan 1 " + at(150, 100) + " 1 75 0",
                                                           "gesturePan 4 " + at(150, 100) + " 1 0 0"}));
}

TEST_F(CTStageViewTest, SmallContentIsScaledToTheView)
{
    view->setFrame({0, 0, 640, 960});
    view->setContentSize(320, 480);
    EXPECT_EQ(view->layer().transform, cg::AffineTransform::scale(2, 2));
    EXPECT_EQ(view->layer().boundsWidth, 320);
    EXPECT_EQ(view->layer().positionX, 320);
    EXPECT_EQ(view->layer().positionY, 480);
    cg::Point point = view->scaledPoint({100, 100});
    EXPECT_DOUBLE_EQ(point.x, 100 * scale / 2);
    EXPECT_DOUBLE_EQ(point.y, 100 * scale / 2);
}

TEST_F(CTStageViewTest, TheDisplayLinkPumpsUntilStopped)
{
    EXPECT_TRUE(view->usesDisplayLink());
    view->restartAnimation(true);
    EXPECT_FALSE(view->usesDisplayLink());
    EXPECT_TRUE(view->usesAnimationTimer());
    view->stopAnimation();
    EXPECT_FALSE(view->usesAnimationTimer());
}

} // namespace
} // namespace platform
