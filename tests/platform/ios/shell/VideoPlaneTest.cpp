#include "platform/ios/shell/VideoPlane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

class FixedOwner final : public VideoPlaneOwner
{
public:
    Rect clientRect() const override { return client; }
    bool isFullScreen() const override { return fullScreen; }
    Rect fullScreenSourceRect() const override { return source; }
    bool hasGpuRenderer() const override { return gpu; }
    Rect client {0, 640, 0, 480};
    bool fullScreen = false;
    Rect source {VideoPlane::kEmpty, 0, 0, 0};
    bool gpu = false;
};

// Counts what the plane asks of its class; buffers are numbered from 1.
class CountingPlane final : public VideoPlane
{
public:
    explicit CountingPlane(VideoPlaneOwner* owner) : owner_(owner) {}
    ~CountingPlane() override { releaseUnusedBuffers(); }

    int applies = 0;
    uint32_t flags = 0;
    std::vector<std::string> log;

protected:
    VideoPlaneOwner* owner() const override { return owner_; }
    uint32_t placementFlags() const override { return flags; }
    void apply() override { ++applies; }
    void* createBuffer(int32_t, int32_t) override
    {
        log.push_back("create " + std::to_string(++made_));
        return reinterpret_cast<void*>(intptr_t(made_));
    }
    void updateBuffer(void* buffer, int32_t, int32_t) override { log.push_back("update " + std::to_string(intptr_t(buffer))); }
    void destroyBuffer(void* buffer) override { log.push_back("destroy " + std::to_string(intptr_t(buffer))); }

private:
    VideoPlaneOwner* owner_;
    int made_ = 0;
};

TEST(VideoPlane, ZoomIsClampedAndPanPicksTheHalfOfTheFrame)
{
    FixedOwner owner;
    CountingPlane plane(&owner);
    plane.setFrameSize(320, 240);
    plane.setViewport({0, 640, 0, 480});
    struct Case
    {
        double zoom, panX, panY;
        VideoPlane::Rect source;
    };
    const Case cases[] = {
        {1, 0, 0, {0, 320, 0, 240}},
        {0.5, 0, 0, {0, 320, 0, 240}},     // below 1 counts as 1
        {16, 0, 0, {140, 180, 105, 135}},  // above 8 counts as 8
        {2, 0, 0, {80, 240, 60, 180}},
        {2, 1, 1, {160, 320, 120, 240}},   // the right and lower half
        {2, -5, 0, {0, 160, 60, 180}},     // pan is clamped to -1
    };
    for (const Case& c : cases) {
        plane.setZoomAndPan(c.zoom, c.zoom, c.panX, c.panY);
        EXPECT_EQ(plane.update(false), 1);
        EXPECT_EQ(plane.sourceRect(), c.source) << c.zoom << " " << c.panX;
    }
}

TEST(VideoPlane, UpdateAppliesOnlyChangesUnlessForced)
{
    FixedOwner owner;
    CountingPlane plane(&owner);
    plane.setFrameSize(320, 240);
    plane.setViewport({10, 330, 20, 260});
    plane.update(false);
    plane.update(false);
    EXPECT_EQ(plane.applies, 1);
    plane.update(true);
    EXPECT_EQ(plane.applies, 2);
    plane.setVersion(1);
    plane.update(false);
    EXPECT_EQ(plane.applies, 3);
    EXPECT_EQ(plane.appliedVersion(), 1);

    // Wholly left of or above the clip rectangle: nothing to show.
    plane.setViewport({-100, 0, 20, 260});
    EXPECT_EQ(plane.update(false), 0);
    plane.setViewport({10, 330, -50, 0});
    EXPECT_EQ(plane.update(false), 0);
    CountingPlane orphan(nullptr);
    orphan.setFrameSize(320, 240);
    EXPECT_EQ(orphan.update(false), 0);
}

TEST(VideoPlane, CropAndFlipFollowTheClipRectangle)
{
    FixedOwner owner;
    CountingPlane plane(&owner);
    plane.setFrameSize(100, 100);
    plane.flags = VideoPlane::kCropToClip | VideoPlane::kFlipInClip;
    plane.setViewport({-100, 100, 0, 100});
    ASSERT_EQ(plane.update(false), 1);
    EXPECT_EQ(plane.destRect(), (VideoPlane::Rect{0, 100, 380, 480}));
    EXPECT_EQ(plane.sourceRect(), (VideoPlane::Rect{50, 100, 0, 100}));
}

TEST(VideoPlane, InFullScreenTheViewportFollowsTheLetterboxedStage)
{
    struct Case
    {
        const char* what;
        VideoPlane::Rect source, viewport;
        bool fullScreen, gpu;
        uint32_t flags;
        VideoPlane::Rect dest;
    };
    const VideoPlane::Rect square {0, 320, 0, 320}, wide {0, 480, 0, 240};
    const Case cases[] = {
        {"square stage: bars left and right", square, {0, 160, 0, 160}, true, false, 0, {80, 320, 0, 240}},
        {"wide stage: bars above and below", wide, {0, 480, 0, 240}, true, false, 0, {0, 640, 80, 400}},
        {"not full screen", square, {0, 160, 0, 160}, false, false, 0, {0, 160, 0, 160}},
        {"the GPU renderer scales itself", square, {0, 160, 0, 160}, true, true, 0, {0, 160, 0, 160}},
        {"the plane asks not to be mapped", square, {0, 160, 0, 160}, true, false, VideoPlane::kNoFullScreenMapping, {0, 160, 0, 160}},
        {"no source rectangle", {VideoPlane::kEmpty, 0, 0, 0}, {0, 160, 0, 160}, true, false, 0, {0, 160, 0, 160}},
    };
    for (const Case& c : cases) {
        FixedOwner owner;
        CountingPlane plane(&owner);
        plane.setFrameSize(100, 100);
        plane.setViewport(c.viewport);
        plane.update(false); // the clip rectangle full screen keeps is the view's
        owner.fullScreen = c.fullScreen;
        owner.gpu = c.gpu;
        owner.source = c.source;
        plane.flags = c.flags;
        EXPECT_EQ(plane.update(false), 1) << c.what;
        EXPECT_EQ(plane.destRect(), c.dest) << c.what;
    }
}

TEST(VideoPlane, FormatCodesFoldTheirFullRangeTwins)
{
    FixedOwner owner;
    CountingPlane plane(&owner);
    const int32_t codes[][2] = {{0, 0}, {16, 0}, {1, 1}, {17, 1}, {3, 3}, {19, 3}, {4, -1}, {15, -1}, {-1, -1}};
    for (const auto& [given, stored] : codes) {
        plane.setFormat(true, given, 0.5f);
        bool zero = true;
        EXPECT_EQ(plane.getFormat(zero), stored) << given;
        EXPECT_FALSE(zero);
    }
    plane.setFormat(false, 2, 0);
    bool zero = false;
    EXPECT_EQ(plane.getFormat(zero), 2);
    EXPECT_TRUE(zero);
    int32_t code = 0;
    EXPECT_TRUE(VideoPlane::formatCodeForIndex(5, code));
    EXPECT_EQ(code, 18);
    EXPECT_FALSE(VideoPlane::formatCodeForIndex(8, code));
}

TEST(VideoPlane, TheRingGrowsToTwentyFourBuffers)
{
    FixedOwner owner;
    CountingPlane plane(&owner);
    for (int i = 0; i < VideoPlane::kMaxBuffers; ++i)
        ASSERT_NE(plane.acquireBuffer(16, 16), nullptr) << i;
    EXPECT_EQ(plane.bufferCount(), 24);
    EXPECT_EQ(plane.acquireBuffer(16, 16), nullptr);

    plane.setInUse(5, false);
    plane.setCurrent(3);
    EXPECT_EQ(plane.bufferAt(-1), reinterpret_cast<void*>(5));
    EXPECT_EQ(plane.bufferAt(24), nullptr);
    plane.log.clear();
    // The free slot's buffer is refreshed, not made again.
    EXPECT_EQ(plane.acquireBuffer(32, 32), reinterpret_cast<void*>(6));
    EXPECT_EQ(plane.log, std::vector<std::string>{"update 6"});
    for (int slot = 0; slot < VideoPlane::kMaxBuffers; ++slot)
        plane.setInUse(slot, slot != 0);
    plane.log.clear();
    plane.releaseUnusedBuffers();
    EXPECT_EQ(plane.log, std::vector<std::string>{"destroy 1"});
    for (int slot = 0; slot < VideoPlane::kMaxBuffers; ++slot)
        plane.setInUse(slot, false);
}

} // namespace
} // namespace platform
