// The inventory strip and item use in the real player: the pick-up flight, the strip's order and
// layout, drops that hit, miss or come too soon, the item panel with the remote's batteries, and
// items taken out by the puzzles.
#include "tests/game/PlayAreaFixture.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace game::testing {
namespace {

// The hit, the settling time and the strip's slide are over.
constexpr int32_t kAfterDropMs = 600;

using InventoryTest = PlayAreaFixture;

std::pair<int32_t, int32_t> boardSlot(int32_t paper)
{
    return {370 + 110 * ((paper - 1) % 3), 110 + 110 * ((paper - 1) / 3)};
}

TEST_F(InventoryTest, APickUpFliesInThreeStagesUnderTheLockAndTheStripShowsTheNewestFirst)
{
    startToRoom();
    game->tap(700, 300);
    ASSERT_EQ(game->callWith("subtakeInv", 3), "");
    EXPECT_EQ(game->field("pannals.content.md3.y"), "74.2");
    EXPECT_EQ(game->field("called.currentFrame"), "3");
    EXPECT_EQ(game->field("called.x"), "700");
    EXPECT_EQ(game->field("called.y"), "300");
    EXPECT_TRUE(inputLocked());

    struct Sample
    {
        int64_t ms;
        double x, y, scale;
        bool locked;
    };
    const int64_t start = game->clockMs();
    std::vector<Sample> samples;
    while (game->clockMs() - start < 1500 && (samples.empty() || samples.back().x != -500)) {
        game->stepFrames(1);
        samples.push_back({game->clockMs() - start, game->number("called.x"), game->number("called.y"), game->number("called.scaleX"),
                           inputLocked()});
    }
    auto firstFrom = [&](size_t from, auto holds) {
        for (size_t i = from; i < samples.size(); ++i)
            if (holds(samples[i]))
                return i;
        return samples.size();
    };
    // A stage completes on the last frame of its values: the next stage moves from the next frame on.
    const size_t grown = firstFrom(0, [](const Sample& s) { return s.scale == 3; });
    const size_t nearMiddle = firstFrom(grown, [](const Sample& s) { return s.scale < 3; }) - 1;
    ASSERT_LT(nearMiddle + 1, samples.size());
    const size_t shrunk = firstFrom(nearMiddle, [](const Sample& s) { return s.scale == 1; });
    ASSERT_LT(shrunk, samples.size());
    const size_t parked = firstFrom(shrunk, [](const Sample& s) { return s.x == -500; });
    ASSERT_LT(parked, samples.size());
    // Each stage starts on the frame the one before completed, so each ends on the first frame at
    // or after its own length. Frames come 33 or 50 ms apart on the 60 Hz steps.
    constexpr int64_t kLongestFrameMs = 50;
    EXPECT_EQ(samples[nearMiddle].x, 450);
    EXPECT_EQ(samples[nearMiddle].y, 217);
    EXPECT_GE(samples[nearMiddle].ms, 400);
    EXPECT_LT(samples[nearMiddle].ms, 400 + kLongestFrameMs);
    EXPECT_EQ(samples[shrunk].x, 450);
    EXPECT_EQ(samples[shrunk].y, 217);
    for (auto [from, to] : {std::pair {nearMiddle, shrunk}, {shrunk, parked}}) {
        EXPECT_GE(samples[to].ms - samples[from].ms, 200);
        EXPECT_LT(samples[to].ms - samples[from].ms, 200 + kLongestFrameMs);
    }
    EXPECT_LT(samples[parked - 1].x, 450) << "the last stage moves towards the strip";
    for (size_t i = 0; i < parked; ++i)
        EXPECT_TRUE(samples[i].locked) << "frame " << i;
    EXPECT_TRUE(inputOn());

    pickUp({7, 12});
    EXPECT_EQ(stripItems(), "12,7,3");
    for (auto [item, x] : {std::pair {12, 40}, {7, 84}, {3, 128}}) {
        EXPECT_EQ(game->number("pannals.content.md" + std::to_string(item) + ".x"), x) << item;
        EXPECT_NEAR(game->number("pannals.content.md" + std::to_string(item) + ".y"), 74.2, 0.05) << item;
    }
}

TEST_F(InventoryTest, PapersCountOnlyOnTheirOwnSlotsAndTheNinthOpensTheBoard)
{
    startToRoom();
    pickUp({1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(stripLength(), 9);
    goTo("f17");
    // The board rests on its first frame, where its slots are.
    ASSERT_EQ(game->callOn("door", "gotoAndStop", 1), "");

    // A miss: paper 2 on the first slot flies back to where the drag began. The pointer is hidden
    // while the picture is dragged.
    const auto [fromX, fromY] = stripPoint(2);
    game->press(fromX, fromY);
    EXPECT_TRUE(game->pointerHidden());
    game->release(boardSlot(1).first, boardSlot(1).second);
    EXPECT_FALSE(game->pointerHidden());
    EXPECT_EQ(game->field("paper1_hit"), "false");
    EXPECT_EQ(game->field("paper2_hit"), "false");
    EXPECT_EQ(game->field("abcdefgh"), "true");
    EXPECT_EQ(game->field("coomonboo"), "false");
    EXPECT_EQ(game->number("valx"), fromX);
    EXPECT_EQ(game->number("valy"), fromY);
    game->stepMs(120);
    EXPECT_EQ(game->field("abcdefgh"), "false") << "a miss settles in 100 ms";
    auto distanceToStart = [&, fromX = fromX, fromY = fromY] {
        return std::hypot(game->number("called.x") - fromX, game->number("called.y") - fromY);
    };
    const double dropped = distanceToStart();
    double last = dropped;
    for (int32_t frame = 0; frame < 12 && game->number("called.x") != 1500; ++frame) {
        last = distanceToStart();
        game->stepFrames(1);
    }
    EXPECT_EQ(game->number("called.x"), 1500) << "parked after the flight back";
    EXPECT_LT(last, dropped / 2) << "the flight heads for the drag's start";
    EXPECT_EQ(game->field("pannals.content.md2.visible"), "true");
    EXPECT_EQ(stripLength(), 9);

    for (int32_t paper = 1; paper <= 9; ++paper) {
        SCOPED_TRACE("paper " + std::to_string(paper));
        const auto [x, y] = stripPoint(paper);
        game->drag(x, y, boardSlot(paper).first, boardSlot(paper).second);
        EXPECT_EQ(game->field("paper" + std::to_string(paper) + "_hit"), "true");
        EXPECT_FALSE(game->pointerHidden());
        EXPECT_EQ(stripPoint(paper).first, -1) << "consumed";
        EXPECT_EQ(game->number("pannals.content.md" + std::to_string(paper) + ".x"), -500);
        EXPECT_EQ(game->field("abcdefgh"), "true");
        if (paper == 1) {
            // Too soon after a hit: the drop does not count, and the picture still goes back.
            const auto [nextX, nextY] = stripPoint(2);
            game->drag(nextX, nextY, boardSlot(2).first, boardSlot(2).second);
            EXPECT_EQ(game->field("paper2_hit"), "false");
            EXPECT_EQ(game->field("coomonboo"), "false");
            game->stepMs(400);
            EXPECT_EQ(game->number("called.x"), 1500);
            EXPECT_EQ(game->field("pannals.content.md2.visible"), "true");
        }
        EXPECT_EQ(game->field("paper_hit"), "false");
        game->stepMs(kAfterDropMs);
    }
    EXPECT_EQ(game->field("paper_hit"), "true");
    EXPECT_GE(game->number("door.currentFrame"), 2) << "the board plays its completion";
    EXPECT_EQ(stripLength(), 0);
}

TEST_F(InventoryTest, TheKeyCountsOnlyOnTheExitDoorOfItsRoom)
{
    startToRoom();
    pickUp({23});
    goTo("f43");
    auto [x, y] = stripPoint(23);
    game->drag(x, y, 480, 220);
    game->stepMs(kAfterDropMs);
    EXPECT_EQ(game->field("key_hit"), "false");
    EXPECT_EQ(stripLength(), 1);

    goTo("f4");
    game->drag(x, y, 690, 220);
    EXPECT_EQ(game->field("key_hit"), "true");
    EXPECT_EQ(stripLength(), 0);
    EXPECT_GE(game->number("door.currentFrame"), 2);
    EXPECT_TRUE(inputLocked()) << "the exit has begun";
}

TEST_F(InventoryTest, TheRemoteOpensThePanelWhereTheBatteriesCountInAnyView)
{
    startToRoom();
    pickUp({18, 17, 16});
    goTo("f3");
    auto [x, y] = stripPoint(16);
    game->tap(x, y);
    EXPECT_EQ(game->field("panel.x"), "523");
    EXPECT_EQ(game->field("panel.y"), "233");
    EXPECT_EQ(game->field("panel.currentFrame"), "2");
    EXPECT_EQ(game->field("coomonboo"), "false");
    EXPECT_EQ(game->field("DragClip"), "true");
    EXPECT_EQ(game->field("WhiteTween.visible"), "true");
    EXPECT_EQ(game->field("pannals.content.md16.visible"), "true");

    game->tap(523, 253);  // the remote's back cover
    EXPECT_EQ(game->field("remoteclick"), "true");
    ASSERT_EQ(game->field("panel.door.currentFrame"), "2");
    for (int32_t battery : {1, 2}) {
        const auto [bx, by] = stripPoint(16 + battery);
        game->drag(bx, by, 523, 273);
        EXPECT_EQ(game->field("battery" + std::to_string(battery) + "_hit"), "true");
        EXPECT_EQ(game->field("panel.door.b" + std::to_string(battery) + ".visible"), "true");
        game->stepMs(kAfterDropMs);
    }
    EXPECT_EQ(game->field("battery_hit"), "true");
    EXPECT_EQ(game->field("panel.door.currentFrame"), "3");
    EXPECT_EQ(stripItems(), "16");

    game->tap(683, 113);  // the close button
    EXPECT_EQ(game->field("panel.x"), "1500");
    EXPECT_EQ(game->field("panel.y"), "230");
    EXPECT_EQ(game->field("panel.currentFrame"), "1");
    EXPECT_EQ(game->field("DragClip"), "false");
    EXPECT_EQ(game->field("WhiteTween.visible"), "false");
    EXPECT_EQ(game->field("pannals.content.md16.currentFrame"), "2") << "the strip shows the opened remote";
}

TEST_F(InventoryTest, WithThePanelOpenOtherItemsFlyBackAndTheFilmIsDraggedNotOpened)
{
    startToRoom();
    pickUp({11, 16, 5});
    goTo("f17");
    ASSERT_EQ(game->callOn("door", "gotoAndStop", 1), "");
    auto [remoteX, remoteY] = stripPoint(16);
    game->tap(remoteX, remoteY);
    ASSERT_EQ(game->field("DragClip"), "true");
    auto [paperX, paperY] = stripPoint(5);
    game->drag(paperX, paperY, 590, 220);
    EXPECT_EQ(game->field("paper5_hit"), "false") << "no view's rule holds while the panel is open";
    game->stepMs(kAfterDropMs);

    auto [filmX, filmY] = stripPoint(11);
    game->drag(filmX, filmY, 300, 300);
    EXPECT_EQ(game->field("panel.currentFrame"), "2") << "the film did not open its page";
    EXPECT_EQ(game->field("ans"), "11");
    game->stepMs(kAfterDropMs);
    EXPECT_EQ(stripLength(), 3);
}

TEST_F(InventoryTest, TheLensReadingEndsItsUseAndConsumesItOnlyOnceTheRomanPadIsSolved)
{
    startToRoom();
    pickUp({4, 21});
    goTo("f39");
    for (bool solved : {false, true}) {
        SCOPED_TRACE(solved ? "pad solved" : "pad not solved");
        game->setFlag("roma", solved);
        const auto [x, y] = stripPoint(21);
        game->drag(x, y, 480, 220);
        EXPECT_EQ(game->field("lens_hit"), "true");
        EXPECT_EQ(game->field("coomonboo"), "true") << "the lens stays in use";
        EXPECT_EQ(game->field("called.alpha"), "0");
        EXPECT_EQ(stripItems(), "21,4");
        EXPECT_TRUE(inputLocked()) << "the reading plays under the lock";
        game->stepMs(41 * 1000 / 24 + 400);
        EXPECT_EQ(game->field("door.currentFrame"), "1");
        EXPECT_TRUE(inputOn());
        EXPECT_EQ(game->field("coomonboo"), "false");
        if (!solved) {
            EXPECT_EQ(game->number("called.x"), 1500) << "flown back";
            EXPECT_EQ(game->field("pannals.content.md21.visible"), "true");
            EXPECT_EQ(stripItems(), "21,4");
        }
    }
    EXPECT_EQ(stripItems(), "4");
    EXPECT_EQ(game->number("pannals.content.md21.x"), 1500);
    EXPECT_EQ(game->number("pannals.content.md4.x"), 40) << "the strip closes up";

    // The puzzles take out the film and the remote wherever they are in the strip.
    pickUp({11, 16});
    ASSERT_EQ(game->call("flimfun"), "");
    EXPECT_EQ(stripItems(), "16,4");
    EXPECT_EQ(game->number("pannals.content.md11.x"), 1500);
    ASSERT_EQ(game->call("remotefun"), "");
    EXPECT_EQ(stripItems(), "4");
}

} // namespace
} // namespace game::testing
