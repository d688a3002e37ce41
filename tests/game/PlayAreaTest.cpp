// The way through the house in the real player: the arrows, the hot spots and their timed
// transition, the input lock, the exit sequence and the ad-break clip's countdown.
#include "tests/game/PlayAreaFixture.h"

#include "game/services/ServiceLog.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace game::testing {
namespace {

constexpr int32_t kRightX = 760, kRightY = 405, kLeftX = 200, kLeftY = 405, kDownX = 480, kDownY = 410;
// The 200 ms transition and the overlay's fade, which covers the stage meanwhile.
constexpr int32_t kTransitionWaitMs = 500;

using PlayAreaTest = PlayAreaFixture;

TEST_F(PlayAreaTest, ArrowsWalkTheRowOfRoomsAndDownLeadsBackToTheViewsRoom)
{
    startToRoom();
    // Nowhere to go: no lock, no overlay, no timer.
    ASSERT_EQ(game->call("Left_btnFun", true), "");
    EXPECT_TRUE(inputOn());
    EXPECT_EQ(game->field("BlackTween.visible"), "false");
    game->stepMs(kTransitionWaitMs);
    EXPECT_EQ(label(), "main");

    for (const char* room : {"f1", "f2", "f3", "f4", "f5", "f6"}) {
        game->tap(kRightX, kRightY);
        EXPECT_TRUE(inputLocked()) << room;
        game->stepMs(kTransitionWaitMs);
        EXPECT_EQ(label(), room);
        EXPECT_TRUE(inputOn());
    }
    EXPECT_EQ(game->field("Right_btn.visible"), "false");
    ASSERT_EQ(game->call("Right_btnFun", true), "");
    EXPECT_TRUE(inputOn()) << "Right at the end of the row";
    game->tap(kLeftX, kLeftY);
    game->stepMs(kTransitionWaitMs);
    EXPECT_EQ(label(), "f5");

    // Down from a room or from a frame that is no view does nothing.
    for (const char* frame : {"f5", "f7", "f20", "f33", "f44"}) {
        goTo(frame);
        ASSERT_EQ(game->call("Down_btnFun", true), "");
        EXPECT_TRUE(inputOn()) << frame;
        game->stepMs(kTransitionWaitMs);
        EXPECT_EQ(label(), frame);
    }
    struct Back
    {
        const char* view;
        const char* room;
    };
    for (const Back& back : {Back {"f38", "f6"}, Back {"f17", "main"}, Back {"f23", "f4"}, Back {"f9", "f5"}}) {
        goTo(back.view);
        EXPECT_EQ(game->field("Down_btn.visible"), "true");
        game->tap(kDownX, kDownY);
        game->stepMs(kTransitionWaitMs);
        EXPECT_EQ(label(), back.room) << back.view;
    }
}

TEST_F(PlayAreaTest, AHotSpotLocksInputAtOnceAndOpensItsViewOnTheTimerNotOnFrames)
{
    startToRoom();
    game->tap(260, 130);  // mv1
    EXPECT_TRUE(inputLocked());
    EXPECT_EQ(game->field("BlackTween.visible"), "true");
    game->tap(420, 130);  // mv2, during the transition
    game->tap(kRightX, kRightY);

    // Two player steps, far apart on the clock: the view opens at the first one past 200 ms.
    game->advanceClockMs(100);
    game->stepMs(1);
    EXPECT_EQ(label(), "main");
    EXPECT_TRUE(inputLocked());
    game->advanceClockMs(60);
    game->stepMs(1);
    EXPECT_EQ(label(), "f17");
    EXPECT_TRUE(inputOn());
    const int32_t overlayFrame = int32_t(game->number("BlackTween.currentFrame"));
    EXPECT_TRUE(overlayFrame == 2 || overlayFrame == 3) << overlayFrame;
    game->stepMs(500);
    EXPECT_EQ(label(), "f17") << "the taps during the transition did nothing";
    EXPECT_EQ(game->field("BlackTween.currentFrame"), "1");

    // The hot spot answered once; its room arms it again on the way back.
    game->tap(kDownX, kDownY);
    game->stepMs(kTransitionWaitMs);
    ASSERT_EQ(label(), "main");
    game->tap(260, 130);
    ASSERT_EQ(game->call("EnabledFunc"), "");
    game->tap(260, 130);
    EXPECT_TRUE(inputOn()) << "a second tap on a spent hot spot";
    game->stepMs(kTransitionWaitMs);
    EXPECT_EQ(label(), "f17") << "a pending transition survives an early unlock";
}

TEST_F(PlayAreaTest, AHotSpotStaysDeafOnceItsFlagsAreSet)
{
    struct Spot
    {
        const char* flag;
        const char* room;
        int32_t x, y;
    };
    // The film taken closes the slot's view too: mv8 opens both.
    for (const Spot& spot : {Spot {"flim_taken", "f1", 260, 290}, Spot {"num13511", "main", 580, 130}, Spot {"lens_taken", "f6", 580, 290}}) {
        SCOPED_TRACE(spot.flag);
        startToRoom();
        game->setFlag(spot.flag, true);
        // Each visit places the room's hot spots afresh.
        goTo("f2");
        goTo(spot.room);
        game->tap(spot.x, spot.y);
        EXPECT_TRUE(inputOn());
        game->stepMs(kTransitionWaitMs);
        EXPECT_EQ(label(), spot.room);
        game.reset();
    }
}

TEST_F(PlayAreaTest, TheExitShutsThePlayScreenAndTheDocumentReachesTheFinalPages)
{
    startToRoom();
    game->tap(kRightX, kRightY);
    game->stepMs(kTransitionWaitMs);
    for (int32_t step = 0; step < 3; ++step) {
        game->tap(kRightX, kRightY);
        game->stepMs(kTransitionWaitMs);
    }
    ASSERT_EQ(label(), "f4");
    pickUp({5});
    ASSERT_EQ(game->call("initAds"), "");
    game->setFlag("Up_btn.visible", true);
    const double seconds = game->number("timerunss"), left = game->number("timeCnt");

    ASSERT_EQ(game->callOn("door", "gotoAndPlay", 2), "");
    EXPECT_TRUE(inputLocked());
    for (const char* arrow : {"Right_btn", "Left_btn", "Down_btn"})
        EXPECT_EQ(game->field(std::string(arrow) + ".visible"), "false") << arrow;
    EXPECT_EQ(game->field("Up_btn.visible"), "true");
    for (int32_t frames = 0; frames < 60 && game->number("door.currentFrame") < 34; ++frames)
        game->stepFrames(1);
    EXPECT_TRUE(inputOn()) << "input comes back before the end";
    // The play listeners are gone: neither the pause button nor the strip answers.
    game->tap(772, 22);
    EXPECT_EQ(game->field("pauseBg.visible"), "false");
    game->tap(40, 110);
    EXPECT_EQ(game->field("coomonboo"), "false");
    game->stepFrames(2);
    EXPECT_EQ(game->number("door.currentFrame"), 35) << "the clip stops on its last frame";
    game->stepMs(1100);
    EXPECT_EQ(game->currentFrame(), 49) << consoleText();
    EXPECT_EQ(game->number("timerunss"), seconds) << "the game clock stopped";
    EXPECT_EQ(game->number("timeCnt"), left) << "the ad-break countdown stopped";
}

TEST_F(PlayAreaTest, TheExitTimerHoldsTheDocumentAndWaitsOneSecondAfterTheLastFrame)
{
    startToRoom();
    goTo("f4");
    ASSERT_EQ(game->callOn("door", "gotoAndPlay", 2), "");
    for (int32_t frames = 0; frames < 60 && game->number("door.currentFrame") < 35; ++frames)
        game->stepFrames(1);
    const int64_t ended = game->clockMs();
    // The clip leaves the display list with the room.
    goTo("f3");
    ASSERT_EQ(game->field("door.parent"), "null");
    game->stepMs(int32_t(ended + 975 - game->clockMs()));
    EXPECT_EQ(label(), "f3");
    game->stepMs(30);
    EXPECT_EQ(label(), "finalpages");
}

TEST_F(PlayAreaTest, TheBreakAnimationEndsTheBreakWithOneCountdownAndAnAdUnlessTheExitPromptIsUp)
{
    for (bool exitPrompt : {false, true}) {
        SCOPED_TRACE(exitPrompt ? "exit prompt up" : "in play");
        startToRoom();
        ASSERT_EQ(game->call("initAds"), "");
        game->setFlag("gameExitPause", exitPrompt);
        game->clearConsole();
        ASSERT_EQ(game->callOn("nMc", "gotoAndStop", "adv"), "");
        const std::string before = game->field("tInt");
        for (int32_t frames = 0; frames < 130 && game->field("nMc.currentLabel") == "adv"; ++frames)
            game->stepFrames(1);
        EXPECT_EQ(game->field("nMc.currentLabel"), "ends");
        EXPECT_EQ(consoleHas("[AdMobExample] Loading interstitial.."), !exitPrompt);
        EXPECT_NE(game->field("tInt"), before) << "the countdown was restarted";
        const double left = game->number("timeCnt");
        game->stepMs(3050);
        EXPECT_EQ(game->number("timeCnt"), left - 3) << "one countdown interval runs";
        game.reset();
    }
}

// Every way input is locked: while one locked animation runs no tap starts another, and each ends
// with input on.
TEST_F(PlayAreaTest, NoTwoLockedAnimationsOverlap)
{
    struct Path
    {
        const char* name;
        const char* frame;
        const char* flag;  // set before the frame is entered
        std::function<std::string(GameHarness&)> start;
        int32_t lockedMs;
    };
    auto playDoor = [](int32_t from) { return [from](GameHarness& game) { return game.callOn("door", "gotoAndPlay", from); }; };
    const Path paths[] = {
        {"hot spot", "main", nullptr, [](GameHarness& game) { return game.call("mv3Fun", true); }, 190},
        {"arrow", "f2", nullptr, [](GameHarness& game) { return game.call("Right_btnFun", true); }, 190},
        {"pick-up flight", "f2", nullptr, [](GameHarness& game) { return game.callWith("subtakeInv", 5); }, 780},
        {"camera", "f2", nullptr,
         [this](GameHarness& game) {
             game.callOn("panel", "gotoAndStop", 3);
             return game.callOn(childOfClass("panel", "ravel_109"), "gotoAndPlay", 2);
         },
         16 * 1000 / 24},
        {"TV", "f34", nullptr, playDoor(2), 78 * 1000 / 24},
        {"lens reading", "f39", "roma", playDoor(2), 37 * 1000 / 24},
        {"switch box", "f36", "wire_hit", playDoor(6), 142 * 1000 / 24},
        {"exit", "f4", nullptr, playDoor(2), 31 * 1000 / 24},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        startToRoom();
        if (path.flag)
            game->setFlag(path.flag, true);
        goTo(path.frame);
        ASSERT_EQ(path.start(*game), "");
        const std::string during = label();
        const int64_t until = game->clockMs() + path.lockedMs;
        while (game->clockMs() < until) {
            ASSERT_TRUE(inputLocked()) << until - game->clockMs() << " ms before the end";
            // Taps on an arrow, a hot spot's place and the strip reach nothing.
            for (auto [x, y] : {std::pair {kRightX, kRightY}, {kDownX, kDownY}, {260, 290}, {40, 110}})
                game->tap(x, y);
            EXPECT_EQ(game->field("coomonboo"), "false");
            EXPECT_EQ(label(), during);
            game->stepMs(40);
        }
        game->stepMs(600);
        EXPECT_TRUE(inputOn());
        game.reset();
    }
}

} // namespace
} // namespace game::testing
