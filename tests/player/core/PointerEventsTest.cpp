#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PointerInput.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

namespace player {
namespace {

// A 100 x 80 pixel movie with one 10-pixel box, laid out one view pixel to a stage pixel.
class PointerEventsTest : public platform::host::testing::HeapHostTest
{
protected:
    display::ScriptPlayer* load()
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        const char* description = "version 10\nstage 100 80\nrate 30\n"
                                  "shape box\n  fill solid #ff0000\n  use fill0 1\n  move 0 0\n  line 200 0\n  line 0 200\n"
                                  "  line -200 0\n  line 0 -200\nend\n"
                                  "sprite holder\n  place box 1\n  showframe\nend\n"
                                  "place holder 1 name \"first\" at 0 0\nplace holder 2 name \"second\" at 1000 0\nshowframe\n";
        EXPECT_TRUE(tools::MovieScript::parse(description, writer, compression, error)) << error;
        const std::vector<uint8_t> bytes = writer.build(compression);
        display::ScriptPlayer* movie = player.movieForLevel(&list(), 0, false, false);
        movie->pushData(bytes.data(), int32_t(bytes.size()), true);
        movie->streamComplete();
        list().layoutStage({0, 2000, 0, 1600}, {0, 100, 0, 80}, 0, display::DisplayList::ShowAll);
        return movie;
    }
    display::DisplayList& list() { return player.movieContent().mainList(); }
    display::PointerInput& pointer() { return *player.pointerInput(); }
    display::SObject* first() { return player.levels->displayObject()->firstChild; }

    ASyncManager manager;
    testing::HeadlessPlayer player{manager, nullptr};
};

TEST_F(PointerEventsTest, PausedInputAnswersFalseAndChangesNothing)
{
    load();
    bool handled = true;
    player.paused = true;
    EXPECT_FALSE(player.dispatchMouseEvent(&list(), display::PointerInput::Move, 5, 5, -1, &handled));
    EXPECT_FALSE(handled);
    EXPECT_FALSE(player.dispatchTouchEvent(&list(), 1, true, 5, 5, display::PointerInput::PhaseBegin, nullptr));
    EXPECT_FALSE(player.dispatchGestureEvent(&list(), "gestureSwipe", 5, 5, false, {}, nullptr));
    EXPECT_EQ(pointer().hoverTarget, nullptr);
    EXPECT_TRUE(pointer().touchPoints.empty());
    EXPECT_EQ(pointer().gestureTarget, nullptr);

    player.paused = false;
    player.dispatchMouseEvent(&list(), display::PointerInput::Move, 5, 5, -1, nullptr);
    EXPECT_EQ(pointer().mousePosition, (display::SPOINT {5, 5}));
}

TEST_F(PointerEventsTest, TheMousePositionScriptsReadFollowsThePointerInEachClipsOwnSpace)
{
    load();
    display::SObject* second = first()->nextSibling;
    ASSERT_NE(second, nullptr);
    player.dispatchMouseEvent(&list(), display::PointerInput::Move, 60, 10, -1, nullptr);
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    const int kXMouse = 20; // "_xmouse", then "_ymouse"
    const int kYMouse = 21;
    EXPECT_EQ(legacy.propertyNumber(second, kXMouse), 10);
    EXPECT_EQ(legacy.propertyNumber(second, kYMouse), 10);
    EXPECT_EQ(legacy.propertyNumber(first(), kXMouse), 60);
    player.dispatchTouchEvent(&list(), 1, true, 5, 20, display::PointerInput::PhaseBegin, nullptr);
    EXPECT_EQ(legacy.propertyNumber(second, kXMouse), -45);
    EXPECT_EQ(legacy.propertyNumber(second, kYMouse), 20);
}

TEST_F(PointerEventsTest, ADraggedClipFollowsAndNamesItsDropTargetForTheFirstGeneration)
{
    load();
    display::SObject* clip = first();
    ASSERT_NE(clip->ownTimeline, nullptr);
    player.dispatchMouseEvent(&list(), display::PointerInput::Move, 5, 5, -1, nullptr);
    player.startDrag(clip->ownTimeline.get(), false, false, 0, 0, 0, 0);
    display::SPOINT point {55, 5};
    player.paused = true;
    player.doDrag(point);
    EXPECT_EQ(clip->matrix.tx, 0) << "nothing moves while paused";
    player.paused = false;
    player.dispatchMouseEvent(&list(), display::PointerInput::Move, 55, 5, -1, nullptr);
    player.doDrag(point);
    EXPECT_EQ(clip->matrix.tx, 1000);

    // Over the box of "second": the clip whose timeline holds it is the drop target.
    EXPECT_EQ(pointer().legacyDropTarget(clip), clip->nextSibling);
    legacy::ScriptAtom dropTarget;
    EXPECT_TRUE(player.movieContent().legacyRuntime().getProperty(clip, 14, dropTarget));
    player.stopDrag();
    EXPECT_EQ(pointer().drag.target, nullptr);

    EXPECT_TRUE(player.showMouse(false));
    EXPECT_FALSE(player.showMouse(false));
    EXPECT_FALSE(player.showMouse(true));
    EXPECT_TRUE(player.showMouse(true));
}

TEST_F(PointerEventsTest, EnabledGesturesReplaceTheListAndAnEmptyOneTurnsThemOff)
{
    player.gestureNames = {"gestureZoom"};
    player.setEnabledGestures(nullptr);
    EXPECT_TRUE(player.gestureNames.empty());
    EXPECT_EQ(player.multitouchInputMode & CorePlayer::kGestureInputMode, 0);
    const std::vector<std::string> names {"gesturePan", "gestureSwipe"};
    player.setEnabledGestures(&names);
    EXPECT_EQ(player.supportedGestures(), names);
    EXPECT_NE(player.multitouchInputMode & CorePlayer::kGestureInputMode, 0);
    const std::vector<std::string> none;
    player.setEnabledGestures(&none);
    EXPECT_TRUE(player.gestureNames.empty());
    EXPECT_EQ(player.multitouchInputMode & CorePlayer::kGestureInputMode, 0);
}

} // namespace
} // namespace player
