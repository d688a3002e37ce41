#include "display/DisplayList.h"
#include "display/SObject.h"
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
    bool descriptorRenderMode(std::string& mode, std::string& depthAndStencil) override
    {
        ++descriptorReads;
        if (!hasDescriptor)
            return false;
        mode = descriptorMode;
        depthAndStencil = descriptorDepthAndStencil;
        return true;
    }
    bool acceptDepthAndStencil(bool value) override
    {
        offeredDepthAndStencil.push_back(value);
        return value;
    }
    int resizes = 0;
    bool hasDescriptor = false;
    std::string descriptorMode;
    std::string descriptorDepthAndStencil;
    int descriptorReads = 0;
    std::vector<bool> offeredDepthAndStencil;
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
    void setViewRenderMode(display::DisplayList*, int32_t mode) override { renderModes.push_back(mode); }

    std::vector<display::DisplayList*> lists;
    ViewMetrics view{320, 240, 0};
    std::vector<int32_t> refreshes;
    std::vector<int32_t> renderModes;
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

TEST_F(ViewLayoutTest, ZoomByScalesTheVisibleRectangleAroundItsCentreOrAPoint)
{
    // Show-all into a view of the movie's own size: the whole frame is visible.
    list.scaleMode = display::DisplayList::ShowAll;
    content.view = FrameContent::ViewMetrics{550, 400, 0};
    player.recalcStageLayout(&list, 0);
    auto expectZoom = [&](const display::SRECT& expected) {
        EXPECT_NEAR(list.zoomRect.xmin, expected.xmin, 2);
        EXPECT_NEAR(list.zoomRect.xmax, expected.xmax, 2);
        EXPECT_NEAR(list.zoomRect.ymin, expected.ymin, 2);
        EXPECT_NEAR(list.zoomRect.ymax, expected.ymax, 2);
    };
    player.zoomBy(&list, 0x8000, nullptr);
    expectZoom({2750, 8250, 2000, 6000});
    player.resetZoom(&list);
    // Around the view's top-left corner: pushed back inside the frame.
    const display::SPOINT corner{0, 0};
    player.zoomBy(&list, 0x8000, &corner);
    expectZoom({0, 5500, 0, 4000});
    player.resetZoom(&list);
    player.zoomBy(&list, 0x20000, nullptr);
    EXPECT_TRUE(list.zoomRect.isEmpty()) << "zooming out past the frame resets";
}

TEST_F(ViewLayoutTest, FocusRectangleFollowsItsOwnerWhenTheViewChanges)
{
    display::SObject owner;
    owner.deviceBounds = display::SRECT{10, 50, 20, 60};
    list.focusRectOwner = &owner;
    list.focusRect = display::SRECT{0, 40, 0, 40};
    // The owner's flags leave the rectangle to the list's switch.
    list.focusRectEnabled = false;
    player.updateViewSize(&list);
    EXPECT_EQ(list.focusRect, (display::SRECT{0, 40, 0, 40}));
    list.focusRectEnabled = true;
    player.updateViewSize(&list);
    EXPECT_EQ(list.focusRect, owner.deviceBounds);
    list.focusRectOwner = nullptr;
}

TEST_F(ViewLayoutTest, RefreshViewsAsksEachViewForItsLayout)
{
    player.refreshViews();
    EXPECT_EQ(content.refreshes, std::vector<int32_t>{1});
}

TEST_F(ViewLayoutTest, RenderModeComesFromTheDescriptorOnceItAnswers)
{
    EXPECT_EQ(player.renderMode(), CorePlayer::renderAuto);
    EXPECT_EQ(player.renderMode(), CorePlayer::renderAuto);
    EXPECT_EQ(player.descriptorReads, 2) << "no descriptor: asked again";

    player.hasDescriptor = true;
    player.descriptorMode = "direct";
    player.descriptorDepthAndStencil = "true";
    EXPECT_EQ(player.renderMode(), CorePlayer::renderDirect);
    EXPECT_EQ(player.renderMode(), CorePlayer::renderDirect);
    EXPECT_EQ(player.descriptorReads, 3);
    EXPECT_EQ(content.renderModes, std::vector<int32_t>{CorePlayer::renderDirect}) << "the view is told once";
    EXPECT_EQ(player.offeredDepthAndStencil, std::vector<bool>{true});
    EXPECT_TRUE(player.depthAndStencil);
    EXPECT_TRUE(player.depthAndStencilKnown);

    const struct {
        const char* text;
        int32_t mode;
    } cases[] = {{"cpu", CorePlayer::renderCpu}, {"gpu", CorePlayer::renderGpu}, {"Fast", CorePlayer::renderAuto}, {"", CorePlayer::renderAuto}};
    for (const auto& c : cases) {
        ResizeCountingPlayer fresh{manager, nullptr};
        fresh.hasDescriptor = true;
        fresh.descriptorMode = c.text;
        fresh.descriptorDepthAndStencil = "true";
        EXPECT_EQ(fresh.renderMode(), c.mode) << c.text;
        fresh.descriptorMode = "gpu";
        EXPECT_EQ(fresh.renderMode(), c.mode) << "read once: " << c.text;
        EXPECT_FALSE(fresh.depthAndStencilKnown) << "only direct reads it";
    }

    ResizeCountingPlayer worker{manager, nullptr};
    worker.rootPlayer = &player;
    EXPECT_EQ(worker.renderMode(), CorePlayer::renderDirect);
    EXPECT_EQ(worker.descriptorReads, 0) << "a worker takes the root's";
}

} // namespace
} // namespace player
