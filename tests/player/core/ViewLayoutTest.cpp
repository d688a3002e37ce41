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

TEST_F(ViewLayoutTest, ZoomStaysInsideTheFrameAndResetsWhenItWouldShowItAll)
{
    // The movie is 11000 x 8000 twips; the view 320 x 240 pixels.
    struct Case
    {
        int32_t width, height, centerX, centerY;
        display::SRECT zoom;
    };
    const Case cases[] = {
        {2000, 1000, 5500, 4000, {4500, 6500, 3500, 4500}},
        {2000, 1000, 100, 7900, {0, 2000, 7000, 8000}},       // pushed back in from the left and bottom
        {100, 100, 5500, 4000, {5340, 5660, 3880, 4120}},     // no closer than a twip a pixel
        {20000, 1000, 5500, 4000, {0, 11000, 3500, 4500}},    // wider than the frame: its left edge, cut
        {11000, 8000, 5500, 4000, {}},                        // the whole frame: no zoom
    };
    for (const Case& c : cases) {
        list.zoomRect = display::SRECT{1, 2, 1, 2};
        player.zoomTo(&list, c.width, c.height, c.centerX, c.centerY);
        if (c.zoom.isEmpty())
            EXPECT_TRUE(list.zoomRect.isEmpty()) << c.width;
        else
            EXPECT_EQ(list.zoomRect, c.zoom) << c.width;
    }
    EXPECT_EQ(list.scaleMode, display::DisplayList::ShowAll) << "zoom leaves no-scale mode";
    player.paused = true;
    player.resetZoom(&list);
    EXPECT_FALSE(content.refreshes.empty());
    size_t refreshes = content.refreshes.size();
    player.zoomTo(&list, 2000, 1000, 5500, 4000);
    EXPECT_EQ(content.refreshes.size(), refreshes) << "nothing while paused";
}

} // namespace
} // namespace player
