// The close-ups that keep their state in the document's flags, in the real player: the paper hiding
// places and the board, the lens cover, the pillow, the slot and the doll shelf; and the strip's
// scroll list.
#include "tests/game/CloseUpFixture.h"

#include <string>

namespace game::testing {
namespace {

struct PaperPlace
{
    const char* clip;
    const char* label;
    // The number the clip's names carry.
    int32_t named;
};

// Each close-up's names; "f13" and "f14" carry 7 and 6.
constexpr PaperPlace kPaperPlaces[] = {{"@ravel_278", "f8", 1},  {"@ravel_279", "f9", 2},  {"@ravel_280", "f10", 3},
                                       {"@ravel_281", "f11", 4}, {"@ravel_282", "f12", 5}, {"@ravel_283", "f13", 7},
                                       {"@ravel_284", "f14", 6}, {"@ravel_285", "f15", 8}, {"@ravel_286", "f16", 9}};

class CloseUpTest : public CloseUpFixture {
protected:
    static constexpr int32_t kOriginX = 480, kOriginY = 220;
};

TEST_F(CloseUpTest, APaperPlaceOpensOnceAndItsPaperIsTakenOnce)
{
    for (const PaperPlace& place : kPaperPlaces) {
        SCOPED_TRACE(place.label);
        const std::string n = std::to_string(place.named);
        const std::string paper = std::string(place.clip) + ".paper" + n;
        enter("main");
        enter(place.label);
        EXPECT_TRUE(hasListener(std::string(place.clip) + ".paper_" + n));
        game->tap(kOriginX, kOriginY);
        EXPECT_TRUE(flag("paper" + n + "click"));
        ASSERT_TRUE(stepUntil([&] { return frameOf(place.clip) == 10; }, 1000));
        EXPECT_TRUE(hasListener(paper)) << consoleText();
        EXPECT_EQ(game->field(paper + ".tabEnabled"), "false");
        game->tap(kOriginX, kOriginY);
        EXPECT_TRUE(flag("paper" + n + "_taken"));
        EXPECT_EQ(game->field(paper + ".visible"), "false");
        EXPECT_FALSE(hasListener(paper));
        // The paper flies into the strip with input locked until it lands.
        ASSERT_TRUE(stepUntil([&] { return game->field("mouseChildren") == "true"; }, 2000));

        enter("main");
        enter(place.label);
        EXPECT_EQ(game->field(std::string(place.clip) + ".currentLabel"), "a3") << "no second opening";
        EXPECT_EQ(game->field(paper + ".visible"), "false");
    }
}

TEST_F(CloseUpTest, AnOpenedPlaceOffersItsPaperUntilItIsTaken)
{
    setFlags({"paper3click"});
    enter("f10");
    EXPECT_EQ(game->field("@ravel_280.currentLabel"), "a3");
    EXPECT_TRUE(hasListener("@ravel_280.paper3"));
    EXPECT_EQ(logged(kInterstitial), 0);
}

TEST_F(CloseUpTest, TheBoardShowsTheLaidPapersAndItsCompletedStateOnceAllLie)
{
    setFlags({"paper3_hit", "paper7_hit"});
    enter("f17");
    for (int32_t k = 1; k <= 9; ++k) {
        const bool laid = k == 3 || k == 7;
        EXPECT_EQ(game->field("door.d" + std::to_string(k) + ".visible"), laid ? "true" : "false") << k;
        EXPECT_EQ(game->field("door.s" + std::to_string(k) + ".visible"), laid ? "false" : "true") << k;
    }
    enter("main");
    setFlags({"paper_hit"});
    enter("f17");
    EXPECT_EQ(game->field("door.currentLabel"), "a3");
}

TEST_F(CloseUpTest, TheLensIsOfferedBehindTheOpenedCoverAndInvitesToShare)
{
    enter("f38");
    EXPECT_EQ(frameOf("door"), 1);
    EXPECT_EQ(game->field("door.lens"), "null");
    enter("main");
    setFlags({"spaner_hit"});
    enter("f38");
    EXPECT_EQ(game->field("door.currentLabel"), "a3");
    game->tap(kOriginX, kOriginY);
    EXPECT_TRUE(flag("lens_taken"));
    EXPECT_EQ(game->field("door.lens.visible"), "false");
    EXPECT_EQ(logged("ShareUtil.share_only()"), 1);
    game->stepMs(2000);
    EXPECT_EQ(logged(kInterstitial), 0);
}

TEST_F(CloseUpTest, ThePillowMovesAsideOnceAndTheFilmStaysTakenOnLaterVisits)
{
    constexpr const char* kPillow = "@ravel_301";
    enter("f19");
    game->tap(620, 260);
    EXPECT_TRUE(flag("pillow1_hit"));
    EXPECT_EQ(frameOf(kPillow), 2);
    EXPECT_TRUE(hasListener(std::string(kPillow) + ".flim"));
    EXPECT_EQ(game->field(std::string(kPillow) + ".flim.tabEnabled"), "false");

    enter("main");
    setFlags({"flim_taken"});
    enter("f19");
    EXPECT_EQ(frameOf(kPillow), 2);
    EXPECT_EQ(game->field(std::string(kPillow) + ".flim.visible"), "false");
    EXPECT_FALSE(hasListener(std::string(kPillow) + ".flim"));
}

TEST_F(CloseUpTest, TheSlotOpensWhenItsAnimationEndsAndStaysOpen)
{
    enter("f19");
    EXPECT_EQ(frameOf("door"), 1);
    setFlags({"secrer_hit"});
    ASSERT_EQ(game->callWith("door.hit.gotoAndPlay", 2), "");
    ASSERT_TRUE(stepUntil([&] { return frameOf("door") == 2; }, 2000)) << consoleText();
    enter("main");
    enter("f19");
    EXPECT_EQ(frameOf("door"), 2);
}

TEST_F(CloseUpTest, TheShelfShowsExactlyThePlacedDollsUntilAllFourStand)
{
    setFlags({"doll2_hit", "doll4_hit"});
    enter("f22");
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_EQ(game->field("door.d" + std::to_string(k) + ".visible"), k % 2 == 0 ? "true" : "false") << k;
    enter("main");
    setFlags({"doll_hit"});
    enter("f22");
    EXPECT_EQ(game->field("door.currentLabel"), "a3");
    EXPECT_TRUE(hasListener("door.remote"));
}

TEST_F(CloseUpTest, TheScrollListShowsItsBarOnlyForTallContentAndGlidesToTheEnd)
{
    EXPECT_EQ(game->field("pannals._scrollbar") == "null", false);
    EXPECT_EQ(game->field("pannals.slider.visible"), "false");
    EXPECT_EQ(game->field("pannals.track.visible"), "false");

    // Content taller than its window: a new scroll bar shows its parts.
    game->setNumber("pannals.content.height", 1003);
    ASSERT_EQ(game->call("pannals.Main"), "");
    EXPECT_EQ(game->field("pannals.slider.visible"), "true");
    EXPECT_EQ(game->field("pannals.track.visible"), "true");
    const double end = game->number("pannals.contentMask.y") - (game->number("pannals.content.height") - game->number("pannals.contentMask.height"));

    // The slider dragged past the bottom of the track stops there; the content glides to its end.
    game->drag(155, 60, 155, 700);
    EXPECT_DOUBLE_EQ(game->number("pannals.slider.y"), game->number("pannals.track.height") - game->number("pannals.slider.height"));
    game->stepMs(200);
    EXPECT_GT(game->number("pannals.content.y"), end) << "still gliding";
    game->stepMs(400);
    EXPECT_NEAR(game->number("pannals.content.y"), end, 0.5);
}

TEST_F(CloseUpTest, TheWheelMovesTheSliderWithinTheTrackAndTheTallContentGlidesAfterIt)
{
    const double top = game->number("pannals.contentMask.y");
    // Content that fits its window stays put whatever the wheel does.
    game->wheel(80, 200, -3);
    game->stepMs(600);
    EXPECT_DOUBLE_EQ(game->number("pannals.content.y"), top);
    EXPECT_EQ(game->field("pannals.slider.visible"), "false");

    game->setNumber("pannals.slider.y", game->number("pannals.track.y"));
    game->setNumber("pannals.content.height", 1003);
    const double range = game->number("pannals.content.height") - game->number("pannals.contentMask.height");
    const double travel = game->number("pannals.track.height") - game->number("pannals.slider.height");
    // Three lines down: the slider goes 30 pixels down the track, the content glides after it.
    game->wheel(80, 200, -3);
    EXPECT_DOUBLE_EQ(game->number("pannals.slider.y"), game->number("pannals.track.y") + 30);
    EXPECT_EQ(game->field("pannals.slider.visible"), "true");
    game->stepMs(600);
    EXPECT_NEAR(game->number("pannals.content.y"), top - 30 / travel * range, 0.5);

    // Far past either end, the slider stops at the track's ends.
    game->wheel(80, 200, -100);
    EXPECT_DOUBLE_EQ(game->number("pannals.slider.y"), game->number("pannals.track.y") + travel);
    game->wheel(80, 200, 100);
    EXPECT_DOUBLE_EQ(game->number("pannals.slider.y"), game->number("pannals.track.y"));
    game->stepMs(600);
    EXPECT_NEAR(game->number("pannals.content.y"), top, 0.5);
}

} // namespace
} // namespace game::testing
