#include "codecs/JobPool.h"
#include "display/bitmap/SBitmapCore.h"
#include "platform/ios/shell/SoftwareVideoPlane.h"
#include "player/core/CTGlobals.h"
#include "tests/codecs/YuvReference.h"
#include "tests/platform/HeapHostTest.h"

#include <string>
#include <vector>

namespace platform {
namespace {

// Idle threads as the test says; each job runs at once on the calling thread, its band written down.
class BandPool final : public codecs::JobPool
{
public:
    explicit BandPool(int idle) : idle_(idle) {}
    int reserveThreads(int n, int* threads, bool) override
    {
        ++reserves;
        const int taken = std::min(n, idle_);
        for (int i = 0; i < taken; ++i)
            threads[i] = i;
        return taken;
    }
    void startJob(int, JobBody body, void* data) override
    {
        const auto* band = static_cast<const SoftwareVideoFrame::Band*>(data);
        bands.push_back({band->first, band->end});
        body(data);
    }
    void waitDone(int) override {}

    int reserves = 0;
    std::vector<std::pair<int32_t, int32_t>> bands;

private:
    int idle_;
};

class FixedOwner final : public VideoPlaneOwner
{
public:
    Rect clientRect() const override { return {0, 640, 0, 480}; }
    bool isFullScreen() const override { return false; }
};

using Picture = ravelmoor::testing::YuvPicture;

class SoftwareVideoPlaneTest : public host::testing::HeapHostTest
{
protected:
    SoftwareVideoPlane& plane(codecs::JobPool* pool = nullptr)
    {
        plane_ = std::make_unique<SoftwareVideoPlane>(&owner_, &globals, pool);
        return *plane_;
    }

    SoftwareVideoFrame& frame(int32_t width, int32_t height)
    {
        auto* made = static_cast<SoftwareVideoFrame*>(plane_->acquireBuffer(width, height));
        EXPECT_NE(made, nullptr);
        return *made;
    }

    static const uint8_t* pixel(const SoftwareVideoFrame& frame, int32_t x, int32_t y)
    {
        return frame.bitmap()->pixels() + y * frame.bitmap()->rowBytes() + x * 4;
    }

    player::CTGlobals globals;

private:
    FixedOwner owner_;
    std::unique_ptr<SoftwareVideoPlane> plane_;
};

TEST_F(SoftwareVideoPlaneTest, OnlyTallConversionsAreSplitIntoBands)
{
    struct Case
    {
        int32_t height;
        int idle;
        std::vector<std::pair<int32_t, int32_t>> helperBands;
    };
    const Case cases[] = {
        {48, 3, {}},
        {720, 3, {{0, 180}, {180, 360}, {360, 540}}},
        {100, 0, {}},
    };
    for (const Case& c : cases) {
        BandPool pool(c.idle);
        plane(&pool);
        const Picture picture(16, c.height);
        SoftwareVideoFrame& target = frame(16, c.height);
        target.beginYuvFrame(1);
        EXPECT_TRUE(target.convertRows(picture.planes, 0, c.height, 16, 8));
        EXPECT_EQ(pool.bands, c.helperBands) << c.height;
        EXPECT_EQ(pool.reserves, c.height >= 64 ? 1 : 0) << c.height;
        // The caller's own band reached the last row.
        EXPECT_EQ(pixel(target, 15, c.height - 1)[3], 255) << c.height;
        EXPECT_TRUE(target.copiesDirty);
    }
}

TEST_F(SoftwareVideoPlaneTest, RowsFromOrBeyondTheBottomDoNothing)
{
    plane();
    const Picture picture(8, 8);
    SoftwareVideoFrame& target = frame(8, 8);
    target.beginYuvFrame(1);
    EXPECT_TRUE(target.convertRows(picture.planes, 8, 4, 8, 4));
    EXPECT_FALSE(target.copiesDirty);
}

TEST_F(SoftwareVideoPlaneTest, TheMatrixIsChosenByItsBlueFactor)
{
    struct Case
    {
        int32_t code;
        bool fullRange;
        int32_t index;
    };
    // The video-range factor is scaled back before it is matched; FCC falls back to BT.601.
    const Case cases[] = {{1, false, 1}, {1, true, 1}, {2, false, 2}, {3, false, 0}, {0, true, 0}};
    SoftwareVideoPlane& video = plane();
    const Picture picture(8, 8);
    for (const Case& c : cases) {
        video.setFormat(c.code, c.fullRange);
        SoftwareVideoFrame& target = frame(8, 8);
        target.beginYuvFrame(1);
        target.convertRows(picture.planes, 0, 8, 8, 4);
        EXPECT_EQ(target.table().matrixId, c.index) << c.code << " " << c.fullRange;
        EXPECT_EQ(bool(target.table().fullRange), c.fullRange);
    }
}

TEST_F(SoftwareVideoPlaneTest, ConversionMatchesFfmpeg)
{
    struct Case
    {
        int32_t code;
        const char* matrix;
    };
    const Case cases[] = {{0, "bt601"}, {1, "bt709"}};
    BandPool pool(3);
    SoftwareVideoPlane& video = plane(&pool);
    const Picture picture(64, 96);
    for (const Case& c : cases) {
        DecodedFrameRecord record;
        record.width = picture.width;
        record.height = picture.height;
        std::copy(picture.planes, picture.planes + 3, record.planes);
        record.strideY = picture.width;
        record.strideUV = picture.width / 2;
        record.formatCode = c.code;
        SoftwareVideoFrame& target = frame(picture.width, picture.height);
        ASSERT_TRUE(target.drawFrame(&record));
        const std::vector<uint8_t> reference = picture.ffmpegBgra(host().container().tmp(), c.matrix);
        ASSERT_EQ(reference.size(), size_t(picture.width * picture.height * 4));
        int worst = 0;
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                for (int channel = 0; channel < 4; ++channel)
                    worst = std::max(worst, std::abs(pixel(target, x, y)[channel] - reference[size_t((y * picture.width + x) * 4 + channel)]));
        EXPECT_LE(worst, 2) << c.matrix;
        EXPECT_EQ(video.formatCode(), c.code & 3);
        video.releaseBuffer(&target);
    }
}

TEST_F(SoftwareVideoPlaneTest, ForcedSoftwareVideoMarksFramesThatHaveRoomForTheMarks)
{
    globals.forceSoftwareVideo = true;
    plane();
    struct Case
    {
        int32_t width, height;
        bool marked;
    };
    // Smaller frames would be written outside their rows.
    const Case cases[] = {{16, 8, true}, {6, 5, true}, {5, 8, false}, {8, 4, false}, {2, 2, false}};
    for (const Case& c : cases) {
        SoftwareVideoFrame& target = frame(c.width, c.height);
        target.endFrame();
        EXPECT_TRUE(target.ready);
        const uint8_t blue[4] = {0xFF, 0, 0, 0xFF};
        const bool left = std::equal(blue, blue + 4, pixel(target, 1, 1));
        EXPECT_EQ(left, c.marked) << c.width << "x" << c.height;
        if (c.marked) {
            EXPECT_TRUE(std::equal(blue, blue + 4, pixel(target, c.width - 2, 4)));
        }
    }
}

TEST_F(SoftwareVideoPlaneTest, AResizeLeavesTheBitmapTheRendererHoldsUntilTheNextHandOut)
{
    SoftwareVideoPlane& video = plane();
    SoftwareVideoFrame& target = frame(8, 8);
    ASSERT_TRUE(video.showBuffer(&target));
    display::SBitmapCore* held = video.takeShownBitmap();
    ASSERT_EQ(held, target.bitmap());
    std::fill(held->pixels(), held->pixels() + 8 * held->rowBytes(), uint8_t(0x5A));
    target.setSize(16, 4);
    EXPECT_NE(target.bitmap(), held);
    EXPECT_EQ(held->width(), 8);
    EXPECT_EQ(held->pixels()[0], 0x5A) << "still drawable";
    EXPECT_EQ(video.takeShownBitmap(), target.bitmap());
    EXPECT_EQ(target.bitmap()->width(), 16);
    EXPECT_FALSE(video.showBuffer(nullptr));
}

TEST_F(SoftwareVideoPlaneTest, TheDecodeFrameIsHandedOutOnlyWithRegions)
{
    SoftwareVideoPlane& video = plane();
    video.setDecodeSize(8, 6);
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    ASSERT_TRUE(video.acquireDecodeFrame({2, 8, 1, 6}, pixels, stride));
    EXPECT_EQ(stride, 32);
    pixels[0] = 0x77;
    video.endDecodeFrame();
    EXPECT_EQ(video.takeDecodeBitmap(), nullptr);
    const VideoPlane::Rect a[5] = {{0, 8, 0, 6}, {}, {}, {}, {}};
    video.setRegions(a, a, 5);
    VideoPlane::Rect outA[4], outB[4];
    EXPECT_EQ(video.regions(outA, outB), 4) << "four at most";
    display::SBitmapCore* bitmap = video.takeDecodeBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixels()[1 * 32 + 2 * 4], 0x77);
    video.releaseDecodeFrames();
    EXPECT_EQ(video.regions(outA, outB), 0);
}

} // namespace
} // namespace platform
