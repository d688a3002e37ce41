// The number pads, the four-cover lock, the rewards behind the pads and the soap drop, in the real
// player: answers and preconditions, the opening 200 ms after a solve, pick-ups and their
// interstitials, covers opened in any order, and the one piece that fits the lock.
#include "tests/game/CloseUpFixture.h"

#include <string>
#include <vector>

namespace game::testing {
namespace {

struct Pad
{
    const char* clip;
    const char* label;
    // Flags that bring the close-up to its pad, apart from the pad's preconditions.
    std::vector<const char*> setUp;
    // The frames that controls (displays, on the button pad) must rest on.
    std::vector<int32_t> answer;
    std::vector<const char*> required;
    std::vector<const char*> sets;
    // Where the controls are: the first control's stage point and the step between two.
    int32_t x, y, step;
    bool buttons;
    // The frame the opening starts on.
    int32_t opening;
    // The item the solve's further call takes out of the strip (the film, the lens), or 0.
    int32_t takesOut = 0;
};

const Pad kPads[] = {
    {"@ravel_298", "f18", {}, {6, 9, 2, 4}, {"paper_hit"}, {"num5813"}, 396, 220, 56, false, 2},
    {"@ravel_302", "f21", {}, {4, 2, 5, 3}, {"camaraclick"}, {"doll"}, 396, 220, 56, false, 2, 11},
    {"@ravel_304", "f31", {}, {2, 4, 6, 2, 2},
     {"swap1", "alu", "fan", "fire", "clock1", "clock2", "clock3", "clock4", "flower"}, {"num13511"}, 368, 220, 56, false, 2},
    {"@ravel_307", "f35", {"round1", "round2", "round3", "round4"}, {6, 2, 4, 3}, {"remote_hit"}, {"five"}, 396, 220, 56, false,
     3},
    {"@ravel_308", "f37", {}, {2, 4, 5, 6, 7, 3, 8, 9}, {"switchon"}, {"hand"}, 284, 270, 56, true, 2},
    {"@ravel_310", "f40", {}, {4, 7, 6, 2, 2, 5, 4}, {"rom", "lens_hit"}, {"roma"}, 312, 220, 56, false, 2, 21},
    {"door", "f43", {}, {2, 3, 4, 6, 1, 1, 5, 1, 8}, {"rom", "phone"}, {"ten"}, 280, 160, 50, false, 2},
};

class PadTest : public CloseUpFixture {
protected:
    std::string control(const Pad& pad, const char* prefix, size_t index)
    {
        return std::string(pad.clip) + "." + prefix + std::to_string(index + 1);
    }
    std::string shown(const Pad& pad, size_t index) { return control(pad, pad.buttons ? "s" : "d", index); }
    void tapControl(const Pad& pad, size_t index) { game->tap(pad.x + pad.step * int32_t(index), pad.y); }
    // Every control on its answer but the last, which one tap brings there.
    void showAllButLast(const Pad& pad)
    {
        for (size_t i = 0; i < pad.answer.size(); ++i)
            ASSERT_EQ(game->callWith(shown(pad, i) + ".gotoAndStop", pad.answer[i] - (i + 1 == pad.answer.size() ? 1 : 0)), "");
    }
};

TEST_F(PadTest, APadOpensOnlyOnATapThatShowsTheAnswerWhileItsPreconditionsHold)
{
    for (const Pad& pad : kPads) {
        SCOPED_TRACE(pad.label);
        enter("main");
        for (const char* name : pad.required)
            game->setFlag(name, true);
        game->setFlag(pad.required.back(), false);
        for (const char* name : pad.setUp)
            game->setFlag(name, true);
        if (pad.takesOut) {
            ASSERT_EQ(game->callWith("subtakeInv", pad.takesOut), "");
            game->stepMs(1500);
        }
        enter(pad.label);
        const int32_t padFrame = frameOf(pad.clip);
        const size_t last = pad.answer.size() - 1;
        ASSERT_TRUE(hasListener(control(pad, "d", last))) << consoleText();

        // The answer with a precondition false: nothing, until the next tap that shows it again.
        showAllButLast(pad);
        tapControl(pad, last);
        EXPECT_EQ(frameOf(shown(pad, last)), pad.answer[last]) << consoleText();
        for (const char* name : pad.sets)
            EXPECT_FALSE(flag(name));
        game->setFlag(pad.required.back(), true);
        game->stepMs(300);
        EXPECT_FALSE(flag(pad.sets.front())) << "only a tap tests the answer";
        showAllButLast(pad);
        tapControl(pad, last);
        for (const char* name : pad.sets)
            EXPECT_TRUE(flag(name)) << name;
        if (pad.takesOut) {
            EXPECT_EQ(game->number("pannals.content.md" + std::to_string(pad.takesOut) + ".x"), 1500)
                << "the further call took the item out of the strip";
            EXPECT_EQ(game->number("array.length"), 0);
        }
        // The lens's end of use gives the input back at once; every other solve holds it.
        EXPECT_EQ(inputLocked(), pad.takesOut != 21);
        for (size_t i = 0; i < pad.answer.size(); ++i)
            EXPECT_FALSE(hasListener(control(pad, "d", i))) << i;
        EXPECT_EQ(game->field(control(pad, "d", 0) + ".buttonMode"), "false");
        game->stepMs(150);
        EXPECT_EQ(frameOf(pad.clip), padFrame) << "the opening waits 200 ms";
        game->stepMs(100);
        EXPECT_GE(frameOf(pad.clip), pad.opening);
        EXPECT_LE(frameOf(pad.clip), pad.opening + 3);
        EXPECT_TRUE(inputLocked()) << "the opening plays under the lock";
        // The opening gives the input back before it ends on the opened state.
        EXPECT_TRUE(stepUntil([&] { return game->field(std::string(pad.clip) + ".currentLabel") == "a3"; }, 2000));
        EXPECT_TRUE(inputOn());
    }
}

TEST_F(PadTest, TheButtonPadTurnsOnlyTheDisplayOfTheTappedButton)
{
    enter("f37");
    const Pad& pad = kPads[4];
    for (size_t i = 0; i < 8; ++i)
        ASSERT_EQ(game->callWith(shown(pad, i) + ".gotoAndStop", 1), "");
    tapControl(pad, 2);
    tapControl(pad, 2);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(frameOf(shown(pad, i)), i == 2 ? 3 : 1) << i;
        EXPECT_EQ(game->field(control(pad, "d", i) + ".str"), std::to_string(i + 1));
    }
}

TEST_F(PadTest, APadOpenedBeforeGoesStraightToItsOpenedStateUnarmed)
{
    for (const Pad& pad : kPads) {
        SCOPED_TRACE(pad.label);
        enter("main");
        for (const char* name : pad.setUp)
            game->setFlag(name, true);
        game->setFlag(pad.sets.front(), true);
        enter(pad.label);
        EXPECT_EQ(game->field(std::string(pad.clip) + ".currentLabel"), "a3");
        for (size_t i = 0; i < pad.answer.size(); ++i)
            EXPECT_FALSE(hasListener(control(pad, "d", i))) << i;
    }
}

struct Reward
{
    const char* clip;
    const char* label;
    std::vector<const char*> opened;
    const char* item;
    const char* taken;
    int32_t x, y;
    bool interstitial;
    // The item it puts into the strip.
    int32_t number;
};

const Reward kRewards[] = {
    {"@ravel_305", "f32", {"swap"}, "battery2", "battery2_taken", 480, 380, true, 18},
    {"@ravel_307", "f35", {"round1", "round2", "round3", "round4", "five"}, "wire", "wire_taken", 480, 340, true, 19},
    {"@ravel_308", "f37", {"hand"}, "spaner", "spaner_taken", 480, 360, true, 20},
    {"@ravel_310", "f40", {"roma"}, "soap", "soap_taken", 480, 340, true, 22},
    {"@ravel_298", "f18", {"num5813"}, "secrer", "secrer_taken", 480, 340, true, 10},
    {"@ravel_304", "f31", {"num13511"}, "battery1", "battery1_taken", 480, 340, true, 17},
    {"@ravel_302", "f21", {"doll"}, "doll3", "doll3_taken", 530, 340, false, 14},
    {"door", "f22", {"doll_hit"}, "remote", "remote_taken", 480, 350, true, 16},
};

TEST_F(PadTest, OneTapTakesARewardAndItsInterstitialComesEvenIfTheViewIsLeft)
{
    for (const Reward& reward : kRewards) {
        SCOPED_TRACE(reward.item);
        ServiceLog::clear();
        enter("main");
        for (const char* name : reward.opened)
            game->setFlag(name, true);
        enter(reward.label);
        const std::string item = std::string(reward.clip) + "." + reward.item;
        ASSERT_TRUE(hasListener(item)) << consoleText();
        EXPECT_EQ(game->field(item + ".buttonMode"), "true");
        game->tap(reward.x, reward.y);
        EXPECT_TRUE(flag(reward.taken));
        EXPECT_EQ(game->field(item + ".visible"), "false");
        EXPECT_FALSE(hasListener(item)) << "a second tap is impossible";
        enter("main");
        game->stepMs(1450);
        EXPECT_EQ(logged(kInterstitial), 0);
        game->stepMs(100);
        EXPECT_EQ(logged(kInterstitial), reward.interstitial ? 1 : 0);
        game->stepMs(500);
        EXPECT_EQ(logged(kInterstitial), reward.interstitial ? 1 : 0) << "one request only";

        // Taken before: hidden and never armed.
        enter(reward.label);
        EXPECT_EQ(game->field(item + ".visible"), "false");
        EXPECT_FALSE(hasListener(item));
    }
}

TEST_F(PadTest, ATakenRewardFliesItsOwnItemIntoTheStripWithInputHeldUntilItLands)
{
    for (const Reward& reward : kRewards) {
        SCOPED_TRACE(reward.item);
        enter("main");
        for (const char* name : reward.opened)
            game->setFlag(name, true);
        enter(reward.label);
        const double length = game->number("array.length");
        game->tap(reward.x, reward.y);
        EXPECT_EQ(game->number("array.length"), length + 1);
        EXPECT_EQ(game->field("array.0.name"), "md" + std::to_string(reward.number));
        EXPECT_EQ(game->number("called.currentFrame"), reward.number);
        EXPECT_TRUE(inputLocked());
        // The flight: 0.4 s out to the middle, 0.2 s back to its size, 0.2 s into the strip's first place.
        game->stepMs(700);
        EXPECT_TRUE(inputLocked()) << "still in flight";
        game->stepMs(300);
        EXPECT_TRUE(inputOn());
        EXPECT_EQ(game->number("called.x"), -500);
        game->stepMs(500);
        EXPECT_EQ(game->number("pannals.content.md" + std::to_string(reward.number) + ".x"), 40);
    }
}

TEST_F(PadTest, RewardsTakenWithinTheDelayEachGetTheirOwnInterstitial)
{
    // The second reward is taken in another view 0.9 s after the first, once the first has landed.
    for (const Reward* reward : {&kRewards[0], &kRewards[1]}) {
        for (const char* name : reward->opened)
            game->setFlag(name, true);
        enter(reward->label);
        game->tap(reward->x, reward->y);
        EXPECT_TRUE(flag(reward->taken));
        game->stepMs(900);
    }
    EXPECT_EQ(logged(kInterstitial), 1);
    game->stepMs(900);
    EXPECT_EQ(logged(kInterstitial), 2);
}

class CoverLockTest : public CloseUpFixture {
protected:
    void tapCover(int32_t k) { game->tap(390 + 60 * (k - 1), 220); }
    // A cover's opening runs frames 2 to 10.
    void openCover(int32_t k)
    {
        tapCover(k);
        game->stepMs(500);
    }
    static constexpr const char* kLock = "@ravel_307";
};

TEST_F(CoverLockTest, OnlyTheFourthOpeningSetsTheFlagAndShowsThePad)
{
    enter("f35");
    for (int32_t k : {3, 1, 4}) {
        openCover(k);
        EXPECT_TRUE(flag("round" + std::to_string(k)));
        EXPECT_FALSE(hasListener(std::string(kLock) + ".r" + std::to_string(k))) << "a cover takes one tap";
        EXPECT_FALSE(flag("round_hit"));
        EXPECT_EQ(frameOf(kLock), 1);
    }
    openCover(2);
    EXPECT_TRUE(flag("round_hit"));
    EXPECT_EQ(frameOf(kLock), 2);
    EXPECT_TRUE(hasListener(std::string(kLock) + ".d1")) << "the pad is armed";
}

TEST_F(CoverLockTest, CoversOpenedBeforeStayOpenAndAFlaggedLockSkipsTheCheck)
{
    setFlags({"round1", "round3"});
    enter("f35");
    for (int32_t k = 1; k <= 4; ++k) {
        const std::string cover = std::string(kLock) + ".r" + std::to_string(k);
        const bool open = k == 1 || k == 3;
        EXPECT_EQ(game->field(cover + ".currentLabel"), open ? "a3" : "null") << k;
        EXPECT_EQ(hasListener(cover), !open) << k;
    }

    // With round_hit set already, a cover that reaches frame 10 reports nothing.
    enter("main");
    setFlags({"round2", "round_hit"});
    enter("f35");
    openCover(4);
    EXPECT_TRUE(flag("round4"));
    EXPECT_EQ(frameOf(kLock), 1);

    // The lock of the room view: all four open goes to frame 2, and "a3" there with five.
    enter("main");
    setFlags({"five"});
    ASSERT_EQ(game->callWith("gotoAndStop", "f1"), "");
    EXPECT_EQ(game->field("@ravel_119.currentLabel"), "a3");
}

class SoapDropTest : public CloseUpFixture {
protected:
    void SetUp() override
    {
        CloseUpFixture::SetUp();
        setFlags({"ten", "soap_hit"});
        enter("f43");
        ASSERT_EQ(frameOf("door"), 15);
    }
    std::string piece(int32_t k) { return "door.m" + std::to_string(k); }
    // The pieces lie in a row under the lock, 56 apart and centred on the stage's x of 480.
    static constexpr int32_t kRow = 360;
    static int32_t pieceX(int32_t k) { return 480 + (56 * (2 * k - 9)) / 2; }
};

TEST_F(SoapDropTest, OnlyTheRightPieceOnTheLockSolvesIt)
{
    // Another piece on the lock goes home and its number is logged; m8 beside the lock goes home.
    game->drag(pieceX(1), kRow, 480, 200);
    EXPECT_EQ(game->field(piece(1) + ".x"), game->field(piece(1) + ".dx"));
    EXPECT_EQ(game->field(piece(1) + ".y"), game->field(piece(1) + ".dy"));
    EXPECT_TRUE(consoleHas("1")) << consoleText();
    game->drag(pieceX(8), kRow, 650, 250);
    EXPECT_EQ(game->field(piece(8) + ".x"), game->field(piece(8) + ".dx"));
    EXPECT_FALSE(flag("sopetake"));

    game->drag(pieceX(8), kRow, 480, 200);
    EXPECT_TRUE(flag("sopetake"));
    EXPECT_EQ(game->field(piece(8) + ".alpha"), "0");
    EXPECT_EQ(frameOf("door.sope"), 2);
    EXPECT_EQ(logged("ShareUtil.tryPromotion_gameing()"), 1);
    for (int32_t k = 1; k <= 8; ++k)
        EXPECT_FALSE(hasListener(piece(k), "mouseDown")) << k;

    // A later visit shows the solved lock and arms nothing.
    enter("main");
    enter("f43");
    EXPECT_EQ(frameOf("door.sope"), 2);
    EXPECT_FALSE(hasListener(piece(8), "mouseDown"));
}

} // namespace
} // namespace game::testing
