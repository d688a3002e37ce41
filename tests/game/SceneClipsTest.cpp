// The house's clips in the real player: containers and views that rebuild their look from the
// document's flags, and the close-ups whose parts react to a touch by themselves.
#include "tests/game/PlayAreaFixture.h"

#include <string>
#include <vector>

namespace game::testing {
namespace {

using SceneClipsTest = PlayAreaFixture;

TEST_F(SceneClipsTest, ContainersOpenAndHideTheirItemFromTheFlags)
{
    struct Container
    {
        const char* room;
        const char* className;
        const char* openFlag;
        const char* item;
        const char* takenFlag;
        int32_t openFrame;
    };
    const Container containers[] = {
        {"f6", "ravel_263", "paper1click", "paper1", "paper1_taken", 10},
        {"f1", "ravel_116", "paper6click", "paper6", "paper6_taken", 10},
        {"f3", "ravel_166", "paper7click", "paper7", "paper7_taken", 10},
        {"f1", "ravel_136", "pillow1_hit", "flim", "flim_taken", 2},
        {"f1", "ravel_137", "swap", "battery2", "battery2_taken", 12},
        {"f2", "ravel_154", "roma", "soap", "soap_taken", 16},
        {"f3", "ravel_204", "hand", "spaner", "spaner_taken", 15},
        {"f5", "ravel_244", "num5813", "secrer", "secrer_taken", 13},
        {"f6", "ravel_267", "num13511", "battery1", "battery1_taken", 13},
        {"f5", "ravel_252", "doll_hit", "remote", "remote_taken", 15},
    };
    startToRoom();
    for (const Container& c : containers) {
        SCOPED_TRACE(c.className);
        for (int32_t state = 0; state < 3; ++state) {
            game->setFlag(c.openFlag, state > 0);
            game->setFlag(c.takenFlag, state > 1);
            goTo("main");
            goTo(c.room);
            const std::string clip = childOfClass("", c.className);
            ASSERT_NE(clip, "");
            game->stepFrames(2);
            EXPECT_EQ(game->number(clip + ".currentFrame"), state > 0 ? c.openFrame : 1) << "state " << state;
            if (state > 0) {
                EXPECT_EQ(game->field(clip + "." + c.item + ".visible"), state > 1 ? "false" : "true") << "state " << state;
            }
        }
    }
}

TEST_F(SceneClipsTest, RoomViewsShowExactlyWhatHasBeenPlaced)
{
    startToRoom();
    game->setFlag("doll", true);
    game->setFlag("doll2_taken", true);
    goTo("f1");
    goTo("main");
    const std::string dolls = childOfClass("", "ravel_46");
    EXPECT_EQ(game->number(dolls + ".currentFrame"), 13);
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_EQ(game->field(dolls + ".doll" + std::to_string(k) + ".visible"), k == 2 ? "false" : "true") << k;

    game->setFlag("doll2_hit", true);
    game->setFlag("doll4_hit", true);
    goTo("f5");
    const std::string shelf = childOfClass("", "ravel_252");
    EXPECT_EQ(game->number(shelf + ".currentFrame"), 1);
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_EQ(game->field(shelf + ".d" + std::to_string(k) + ".visible"), k % 2 == 0 ? "true" : "false") << k;

    // The cupboard reaches the soap's state only through its open state.
    game->setFlag("ten", true);
    game->setFlag("soap_hit", true);
    game->setFlag("sopetake", true);
    goTo("f3");
    const std::string cupboard = childOfClass("", "ravel_182");
    EXPECT_EQ(game->number(cupboard + ".currentFrame"), 15);
    EXPECT_EQ(game->field(cupboard + ".sope.currentFrame"), "2");

    game->setFlag("secrer_hit", true);
    goTo("f1");
    EXPECT_EQ(game->number(childOfClass("", "ravel_132") + ".currentFrame"), 2);
}

// A step back rebuilds the room from the first frame: the views placed again get their parts
// bound and their first-frame scripts run as on the first visit.
TEST_F(SceneClipsTest, ViewsPlacedAgainByAStepBackRestoreTheirLook)
{
    startToRoom();
    game->setFlag("paper3_hit", true);
    game->setFlag("paper7_hit", true);
    goTo("f1");
    goTo("main");
    const std::string board = childOfClass("", "ravel_35");
    ASSERT_NE(board, "");
    for (int32_t k = 1; k <= 9; ++k)
        EXPECT_EQ(game->field(board + ".d" + std::to_string(k) + ".currentFrame"), k == 3 || k == 7 ? "1" : "2") << k;
    game->setFlag("paper_hit", true);
    goTo("f1");
    goTo("main");
    EXPECT_EQ(game->number(childOfClass("", "ravel_35") + ".currentFrame"), 9);

    game->setFlag("doll3_hit", true);
    goTo("f6");
    goTo("f5");
    const std::string shelf = childOfClass("", "ravel_252");
    ASSERT_NE(shelf, "");
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_EQ(game->field(shelf + ".d" + std::to_string(k) + ".visible"), k == 3 ? "true" : "false") << k;
    EXPECT_EQ(consoleText().find("Error #"), std::string::npos) << consoleText();
}

// A jump builds only what stands on its target frame: the close-ups passed over run no script.
TEST_F(SceneClipsTest, AJumpAcrossTheCloseUpsRunsNoScriptOfThePassedFrames)
{
    startToRoom();
    goTo("f23");
    goTo("f43");
    EXPECT_EQ(consoleText().find("Error #"), std::string::npos) << consoleText();
}

TEST_F(SceneClipsTest, TheSlotViewOnlyUnlocksInputAtTheEndOfItsAnimation)
{
    startToRoom();
    goTo("f1");
    const std::string slot = childOfClass("", "ravel_132") + ".hit";
    ASSERT_EQ(game->field(slot), "[object ravel_133]");
    ASSERT_EQ(game->callOn(slot, "gotoAndPlay", 2), "");
    EXPECT_TRUE(inputOn()) << "it does not lock by itself";
    ASSERT_EQ(game->call("DisabledFunc"), "");
    for (int32_t frames = 0; frames < 60 && game->number(slot + ".currentFrame") < 28; ++frames)
        game->stepFrames(1);
    EXPECT_TRUE(inputOn());
    game->stepMs(500);
    EXPECT_EQ(game->field(slot + ".currentFrame"), "29");
}

TEST_F(SceneClipsTest, TheRemoteOnThePanelFollowsItsFlagsAndSwapsTheRemotesInTheStrip)
{
    struct Case
    {
        std::vector<const char*> flags;
        int32_t frame;
        const char* batteries;  // b1, b2 visible on the compartment frame
    };
    const Case cases[] = {
        {{}, 1, ""},
        {{"remoteclick"}, 2, "false,false"},
        {{"remoteclick", "battery2_hit"}, 2, "false,true"},
        {{"remoteclick", "battery_hit"}, 3, ""},
        {{"remoteclick", "battery_hit", "remoteclick1"}, 4, ""},
    };
    startToRoom();
    for (const Case& c : cases) {
        for (const char* flag : {"remoteclick", "battery1_hit", "battery2_hit", "battery_hit", "remoteclick1"})
            game->setFlag(flag, false);
        for (const char* flag : c.flags)
            game->setFlag(flag, true);
        ASSERT_EQ(game->callOn("panel", "gotoAndStop", 1), "");
        ASSERT_EQ(game->callOn("panel", "gotoAndStop", 2), "");
        EXPECT_EQ(game->number("panel.door.currentFrame"), c.frame) << c.frame;
        if (c.batteries[0]) {
            EXPECT_EQ(game->field("panel.door.b1.visible") + "," + game->field("panel.door.b2.visible"), c.batteries);
        }
    }

    // The working remote: the first remote leaves the strip before the new one flies in.
    pickUp({5, 16});
    auto [x, y] = stripPoint(16);
    game->tap(x, y);
    ASSERT_EQ(game->number("panel.door.currentFrame"), 4);
    game->tap(523, 233);
    EXPECT_EQ(game->field("remote2_taken"), "true");
    EXPECT_EQ(game->field("panel.door.remote2.visible"), "false");
    EXPECT_EQ(stripItems(), "24,5");
    EXPECT_EQ(game->number("pannals.content.md16.x"), 1500);
    game->stepMs(1400);
    game->tap(523, 233);
    EXPECT_EQ(stripItems(), "24,5") << "taken once";
    ASSERT_EQ(game->callOn("panel", "gotoAndStop", 1), "");
    ASSERT_EQ(game->callOn("panel", "gotoAndStop", 2), "");
    EXPECT_EQ(game->field("panel.door.remote2.visible"), "false");
}

TEST_F(SceneClipsTest, TheFloatingPictureShowsTheRemoteAsFarAsItWasOpened)
{
    startToRoom();
    game->setFlag("remoteclick", true);
    game->setFlag("battery1_hit", true);
    game->clearConsole();
    ASSERT_EQ(game->callOn("called", "gotoAndStop", 16), "");
    EXPECT_EQ(game->field("called.md16.currentFrame"), "2");
    EXPECT_EQ(game->field("called.md16.b1.visible"), "true");
    EXPECT_EQ(game->field("called.md16.b2.visible"), "false");
    EXPECT_TRUE(consoleHas("true")) << consoleText();

    game->setFlag("remoteclick1", true);
    game->setFlag("battery1_hit", false);
    ASSERT_EQ(game->callOn("called", "gotoAndStop", 1), "");
    ASSERT_EQ(game->callOn("called", "gotoAndStop", 16), "");
    EXPECT_EQ(game->field("called.md16.currentFrame"), "3");
}

TEST_F(SceneClipsTest, TheCameraAndTheSwitchPlayOnceAndThenShowTheirEndState)
{
    startToRoom();
    ASSERT_EQ(game->callOn("panel", "gotoAndStop", 3), "");
    const std::string camera = childOfClass("panel", "ravel_109");
    EXPECT_EQ(game->number(camera + ".currentFrame"), 1);
    game->setFlag("camaraclick", true);
    ASSERT_EQ(game->callOn("panel", "gotoAndStop", 1), "");
    ASSERT_EQ(game->callOn("panel", "gotoAndStop", 3), "");
    EXPECT_EQ(game->number(childOfClass("panel", "ravel_109") + ".currentFrame"), 20);

    // The switch box: wired it waits for its lever; the lever plays the lights under the lock.
    game->setFlag("wire_hit", true);
    goTo("f36");
    EXPECT_EQ(game->field("door.currentFrame"), "5");
    game->tap(580, 220);
    EXPECT_EQ(game->field("switchon"), "true");
    game->stepFrames(3);
    EXPECT_TRUE(inputLocked());
    game->stepMs(150 * 1000 / 24);
    EXPECT_EQ(game->field("door.currentFrame"), "150");
    EXPECT_TRUE(inputOn());
    goTo("f2");
    goTo("f36");
    EXPECT_EQ(game->field("door.currentFrame"), "150");
}

TEST_F(SceneClipsTest, TheKeyIsTakenOnceAndStaysGone)
{
    startToRoom();
    goTo("f43");
    ASSERT_EQ(game->callOn("door", "gotoAndStop", 15), "");
    ASSERT_EQ(game->callOn("door.sope", "gotoAndStop", 2), "");
    game->tap(480, 105);
    EXPECT_EQ(game->field("key_taken"), "true");
    EXPECT_EQ(game->field("door.sope.key.visible"), "false");
    game->stepMs(1400);
    EXPECT_EQ(stripItems(), "23");
    ASSERT_EQ(game->callOn("door.sope", "gotoAndStop", 1), "");
    ASSERT_EQ(game->callOn("door.sope", "gotoAndStop", 2), "");
    EXPECT_EQ(game->field("door.sope.key.visible"), "false");
}

} // namespace
} // namespace game::testing
