// The tile puzzles in the real player: the picture's deal, swaps and solution, the two-colour
// board's neighbours and solution, and a cancelled selection that a quick swap overtakes.
#include "tests/game/CloseUpFixture.h"

#include <array>
#include <string>
#include <utility>

namespace game::testing {
namespace {

constexpr const char* kPicture = "@ravel_222";
constexpr const char* kBoard = "@ravel_305";

std::string tile(const char* clip, int32_t k)
{
    return std::string(clip) + ".m" + std::to_string(k);
}

class PuzzleTest : public CloseUpFixture {
protected:
    // The picture's tile k, at its home place on the stage.
    void tapPictureTile(int32_t k) { game->tap(360 + 80 * ((k - 1) % 4), 100 + 80 * ((k - 1) / 4)); }
    void tapBoardTile(int32_t k)
    {
        const int32_t cell = (k - 1) % 16;
        game->tap((k <= 16 ? 250 : 572) + 46 * (cell % 4), 150 + 46 * (cell / 4));
    }
    // Both tweens of a swap have run.
    void settle() { game->stepMs(600); }
};

TEST_F(PuzzleTest, ThePictureDealsItsTilesAndASwapExchangesPiecesWhenBothTweensEnd)
{
    enter("f23");
    constexpr std::array<int32_t, 16> deal {8, 15, 11, 6, 14, 3, 1, 5, 2, 16, 13, 10, 4, 7, 9, 12};
    for (int32_t k = 1; k <= 16; ++k) {
        EXPECT_EQ(frameOf(tile(kPicture, k)), deal[size_t(k - 1)]) << k;
        EXPECT_EQ(game->field(tile(kPicture, k) + ".visible"), "true") << "no piece is in place at the start";
        EXPECT_EQ(game->field(std::string(kPicture) + ".s" + std::to_string(k) + ".visible"), "false");
        EXPECT_TRUE(hasListener(tile(kPicture, k)));
    }
    EXPECT_TRUE(consoleHas("else")) << consoleText();
    EXPECT_EQ(game->field(tile(kPicture, 3) + ".num"), "3");
    EXPECT_EQ(game->field(tile(kPicture, 3) + ".dx"), game->field(tile(kPicture, 3) + ".x"));

    // Tile 1 shows piece 8 and tile 7 piece 1: the swap puts piece 1 in place.
    tapPictureTile(1);
    EXPECT_EQ(game->field(std::string(kPicture) + ".temp.name"), game->field(tile(kPicture, 1) + ".name"));
    tapPictureTile(7);
    EXPECT_EQ(game->field(std::string(kPicture) + ".mouseChildren"), "false") << "no touches while the swap runs";
    game->stepMs(200);
    EXPECT_EQ(frameOf(tile(kPicture, 1)), 8) << "the pieces change only when both tweens end";
    EXPECT_NE(game->field(tile(kPicture, 1) + ".x"), game->field(tile(kPicture, 1) + ".dx"));
    settle();
    EXPECT_EQ(frameOf(tile(kPicture, 1)), 1);
    EXPECT_EQ(frameOf(tile(kPicture, 7)), 8);
    EXPECT_EQ(game->field(tile(kPicture, 1) + ".x"), game->field(tile(kPicture, 1) + ".dx"));
    EXPECT_EQ(game->field(tile(kPicture, 1) + ".visible"), "false") << "the piece in place is locked";
    EXPECT_EQ(game->field(std::string(kPicture) + ".s1.visible"), "true");
    EXPECT_EQ(game->field(tile(kPicture, 7) + ".visible"), "true");
    EXPECT_EQ(game->field(std::string(kPicture) + ".temp"), "null");
    EXPECT_EQ(game->field(std::string(kPicture) + ".mouseChildren"), "true");
}

TEST_F(PuzzleTest, TheSolvingSwapSetsTheFlagPlaysTheSolutionAndOneInterstitialFollows)
{
    enter("f23");
    const std::pair<int32_t, int32_t> swaps[] = {{1, 7}, {2, 9}, {3, 6}, {4, 13}, {5, 8}, {6, 13},
                                                 {7, 14}, {8, 14}, {9, 15}, {10, 12}, {11, 13}, {12, 16}};
    for (auto [first, second] : swaps) {
        EXPECT_FALSE(flag("swap1"));
        tapPictureTile(first);
        tapPictureTile(second);
        settle();
    }
    EXPECT_TRUE(flag("swap1")) << consoleText();
    for (int32_t k = 1; k <= 16; ++k) {
        EXPECT_FALSE(hasListener(tile(kPicture, k))) << k;
        EXPECT_EQ(game->field(tile(kPicture, k) + ".visible"), "false") << k;
        // The solved animation's frames hold no fixed pieces: their fields are null while absent.
        EXPECT_EQ(game->field(std::string(kPicture) + ".s" + std::to_string(k)), "null") << k;
    }
    EXPECT_GE(frameOf(kPicture), 2);
    EXPECT_TRUE(inputLocked()) << "the solution plays under the lock";
    ASSERT_TRUE(stepUntil([&] { return frameOf(kPicture) >= 11; }, 2000));
    EXPECT_TRUE(inputOn());
    EXPECT_EQ(logged(kInterstitial), 0);
    game->stepMs(1400);
    EXPECT_EQ(logged(kInterstitial), 0);
    game->stepMs(200);
    EXPECT_EQ(logged(kInterstitial), 1);
    EXPECT_EQ(frameOf(kPicture), 12);
}

TEST_F(PuzzleTest, APictureSolvedBeforeShowsItsSolutionAndArmsNothing)
{
    game->setFlag("swap1", true);
    enter("f23");
    EXPECT_EQ(game->field(std::string(kPicture) + ".currentLabel"), "a3");
    EXPECT_FALSE(consoleHas("else"));
    game->stepMs(3000);
    EXPECT_EQ(logged(kInterstitial), 0);
}

TEST_F(PuzzleTest, TheBoardsNeighboursAreTheGridsPlusOneLink)
{
    enter("f32");
    const std::pair<int32_t, const char*> lists[] = {{1, "2,5"},     {6, "2,5,7,10"}, {13, "9,14"},    {16, "12,15,29"},
                                                     {17, "18,21"},  {29, "16,25,30"}, {32, "28,31"}};
    for (auto [k, neighbours] : lists)
        EXPECT_EQ(game->field(std::string(kBoard) + ".nextArr." + std::to_string(k)), neighbours) << k;
    for (int32_t k = 1; k <= 32; ++k)
        EXPECT_EQ(frameOf(tile(kBoard, k)), k <= 16 ? 1 : 2) << k;
}

TEST_F(PuzzleTest, TheBoardSwapsOnlyNeighboursAndIsSolvedWhenTheColoursHaveChangedPlaces)
{
    enter("f32");
    tapBoardTile(6);
    tapBoardTile(11);
    EXPECT_TRUE(consoleHas("emp=2,5,7,10")) << consoleText();
    game->stepMs(100);
    EXPECT_EQ(game->field(tile(kBoard, 6) + ".x"), game->field(tile(kBoard, 6) + ".dx")) << "no move to a stranger";
    EXPECT_EQ(game->field(tile(kBoard, 6) + ".filters.length"), "1");
    EXPECT_EQ(game->number(tile(kBoard, 6) + ".filters.0.color"), 0xFFFF00) << "the yellow glow";
    EXPECT_EQ(game->number(tile(kBoard, 6) + ".filters.0.quality"), 2);
    EXPECT_EQ(game->number(tile(kBoard, 6) + ".filters.0.strength"), 3);
    game->stepMs(150);
    EXPECT_EQ(game->field(tile(kBoard, 6) + ".filters.length"), "0");
    EXPECT_EQ(game->field(std::string(kBoard) + ".temp"), "null");

    // All but the link's two tiles have changed colour; the swap across the link solves it.
    for (int32_t k = 1; k <= 32; ++k) {
        if (k != 16 && k != 29) {
            ASSERT_EQ(game->callWith(tile(kBoard, k) + ".gotoAndStop", k <= 16 ? 2 : 1), "");
        }
    }
    tapBoardTile(16);
    tapBoardTile(29);
    EXPECT_FALSE(flag("swap"));
    settle();
    EXPECT_TRUE(flag("swap")) << consoleText();
    for (int32_t k = 1; k <= 32; ++k)
        EXPECT_FALSE(hasListener(tile(kBoard, k))) << k;
    ASSERT_TRUE(stepUntil([&] { return frameOf(kBoard) == 12; }, 2000));
    EXPECT_TRUE(hasListener(std::string(kBoard) + ".battery2")) << "the reward waits on the last frame";
}

// A cancel that waits 200 ms belongs to its selection: a swap begun meanwhile keeps both tiles.
TEST_F(PuzzleTest, ACancelledSelectionThatASwapOvertakesLeavesTheSwapWhole)
{
    struct Case
    {
        const char* clip;
        const char* label;
        int32_t first, second;
    };
    for (const Case& c : {Case {kPicture, "f23", 6, 10}, Case {kBoard, "f32", 6, 10}}) {
        SCOPED_TRACE(c.clip);
        enter("main");
        enter(c.label);
        game->clearConsole();
        auto tap = [&](int32_t k) { c.clip == kPicture ? tapPictureTile(k) : tapBoardTile(k); };
        const int32_t firstFrame = frameOf(tile(c.clip, c.first)), secondFrame = frameOf(tile(c.clip, c.second));
        tap(c.first);
        tap(c.first);
        tap(c.second);
        game->stepMs(300);
        EXPECT_EQ(game->field(std::string(c.clip) + ".temp.name"), game->field(tile(c.clip, c.first) + ".name"))
            << "the cancel let the running swap keep its first tile";
        settle();
        EXPECT_EQ(frameOf(tile(c.clip, c.first)), secondFrame);
        EXPECT_EQ(frameOf(tile(c.clip, c.second)), firstFrame);
        EXPECT_EQ(game->field(std::string(c.clip) + ".temp"), "null");
        EXPECT_EQ(game->field(std::string(c.clip) + ".secondclip"), "null");

        // The puzzle goes on: a plain cancel still clears its own selection.
        tap(c.second);
        tap(c.second);
        game->stepMs(250);
        EXPECT_EQ(game->field(std::string(c.clip) + ".temp"), "null");
        EXPECT_EQ(game->field(tile(c.clip, c.second) + ".filters.length"), "0");
        EXPECT_EQ(consoleText().find("Error"), std::string::npos) << "no script fault: " << consoleText();
    }
}

} // namespace
} // namespace game::testing
