#include "display/DisplayList.h"
#include "player/core/ASyncManager.h"
#include "player/core/FrameContent.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/HeadlessPlayer.h"

#include <gtest/gtest.h>

namespace player {
namespace {

class ResizeCountingPlayer : public testing::HeadlessPlayer
{
public:
    using HeadlessPlayer::HeadlessPlayer;
    void announceResize(display::DisplayList*) override { ++resizes; }
    int resizes = 0;
};

class OneView : public FrameContent
{
public:
    explicit OneView(display::DisplayList* list) : lists{list} {}
    bool findStreamPace(StreamPace&) override { return false; }
    void advanceTimelines(const void*, bool) override {}
    void runFrameActions() override {}
    void renderViews() override {}
    const std::vector<display::DisplayList*>& displayLists() override { return lists; }
    bool viewMetrics(display::DisplayList*, ViewMetrics& out) override
    {
        out = view;
        return true;
    }
    void refreshView(display::DisplayList*, int32_t reason) override { refreshes.push_back(reason); }

    std::vector<display::DisplayList*> lists;
    ViewMetrics view{320, 240, 0};
    std::vector<int32_t> refreshes;
};

class ViewLayoutTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        player.frameContent = &content;
        player.rootMovieWidth = 550;
        player.rootMovieHeight = 400;
        list.scaleMode = display::DisplayList::NoScale;
    }

    ASyncManager manager;
    ResizeCountingPlayer player{manager, nullptr};
    display::DisplayList list{nullptr};
    OneView content{&list};
};

TEST_F(ViewLayoutTest, ResizeIsAnnouncedOnlyWhenTheSizeChangesAndNeverWhileResetting)
{
    player.recalcStageLayout(&list, 0);
    player.recalcStageLayout(&list, 0);
    EXPECT_EQ(player.resizes, 1);
    EXPECT_EQ(list.viewWidth, 320);
    content.view.width = 480;
    list.contentScale = 2;
    player.recalcStageLayout(&list, 2);
    EXPECT_EQ(player.resizes, 2);
    EXPECT_EQ(list.viewWidth, 960) << "scaled to content pixels";
    EXPECT_EQ(list.viewHeight, 480);
    player.resetting = true;
    content.view.height = 100;
    player.recalcStageLayout(&list, 0);
    EXPECT_EQ(player.resizes, 2);
    EXPECT_EQ(list.viewHeight, 200);
    EXPECT_EQ(content.refreshes, std::vector<int32_t>{2});

    // Outside no-scale mode the view is the movie's size and nothing is announced.
    player.resetting = false;
    list.scaleMode = display::DisplayList::ShowAll;
    player.recalcStageLayout(&list, 0);
    EXPECT_EQ(list.viewWidth, 550);
    EXPECT_EQ(player.resizes, 2);
}

TEST_F(ViewLayoutTest, FullScreenSourceSidesAreCutTo2880)
{
    content.view.fullScreenState = 1;
    player.setFullScreenSourceRect(display::SRECT{0, 4000, 0, 100});
    EXPECT_EQ(player.fullScreenSourceRect, (display::SRECT{0, 2880, 0, 100}));
    EXPECT_EQ(content.refreshes, std::vector<int32_t>{2}) << "a full-screen view is laid out again";
    player.setFullScreenSourceRect(display::SRECT{0, 2880, 0, 100});
    EXPECT_EQ(content.refreshes.size(), 1u) << "unchanged";
    // In full screen the source rectangle is already content pixels: no content scale.
    list.contentScale = 2;
    player.updateViewSize(&list);
    EXPECT_EQ(list.viewWidth, 320);
}

} // namespace
} // namespace player
