#include "media/video/ScreenVideoDecoder.h"
#include "media/video/VideoDecoder.h"
#include "media/video/YuvFrames.h"
#include "video/VideoTestSupport.h"

#include "codecs/BackgroundThreadManager.h"
#include "display/render/DisplayContext.h"

#include <gtest/gtest.h>

#include <mutex>
#include <tuple>
#include <utility>

namespace media {
namespace {

using testing::BitmapVideo;
using testing::TestPlayerHost;

TEST(VideoDecoderTest, FactoryByCodec)
{
    TestPlayerHost host;
    for (auto [codec, made] : {std::pair {3, true}, {6, true}, {7, false}, {0, false}, {1, false}}) {
        BitmapVideo video {uint8_t(codec)};
        VideoDecoder* decoder = createVideoDecoder(&video, &host);
        EXPECT_EQ(decoder != nullptr, made) << codec;
        EXPECT_EQ(video.boundDecoder(), decoder);
        if (decoder) {
            EXPECT_EQ(decoder->refCount(), 1);
        }
    }
    EXPECT_EQ(host.activeVideos, 0);
}

TEST(VideoDecoderTest, GpuPathPreferredOnlyForFramesBeyondTheScreen)
{
    TestPlayerHost host;
    ScreenVideoDecoder decoder(&host);
    EXPECT_TRUE(decoder.preferGpuPath(1000, 1000));
    EXPECT_FALSE(decoder.preferGpuPath(800, 600));
    EXPECT_FALSE(decoder.gpuPreferred());
}

// A decoder that reports its own destruction.
class CountedDecoder final : public VideoDecoder
{
public:
    CountedDecoder(VideoPlayerHost* host, int* destroyed) : VideoDecoder(host), destroyed_(destroyed) {}
    ~CountedDecoder() override { ++*destroyed_; }
    int32_t codecIdAt(int32_t index) const override { return index == 0 ? 9 : -1; }
    int32_t decodeMessage(VideoOutput*, const uint8_t*, int32_t, int32_t) override { return 0; }
    int32_t decodeFrame(VideoOutput*, const uint8_t*, int32_t) override { return 0; }
    bool isKeyFrame(VideoOutput*, const uint8_t* data, int32_t length) override { return length > 0 && data[0] == 'K'; }
    const VideoFrameHandle* yuvSource() override { return handle; }
    const VideoFrameHandle* handle = nullptr;

private:
    int* destroyed_;
};

TEST(VideoDecoderTest, ReferencesAndActiveVideoCount)
{
    TestPlayerHost host;
    int destroyed = 0;
    auto* running = new CountedDecoder(&host, &destroyed);
    EXPECT_EQ(host.activeVideos, 1);
    running->addRef();
    running->addRef();
    running->release();
    EXPECT_EQ(destroyed, 0);
    running->release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(host.activeVideos, 0);

    auto* stopped = new CountedDecoder(&host, &destroyed);
    stopped->addRef();
    stopped->activity().set(false, false);
    EXPECT_EQ(host.activeVideos, 0);
    stopped->release();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(host.activeVideos, 0);
}

TEST(VideoDecoderTest, ActivityWaitsForKeyFrames)
{
    TestPlayerHost host;
    int destroyed = 0;
    CountedDecoder decoder(&host, &destroyed);
    const uint8_t key[] = {'K'}, delta[] = {'D'};
    VideoActivity& activity = decoder.activity();
    activity.set(false, false);
    activity.set(true, true);
    EXPECT_EQ(activity.state(), VideoActivity::kAwaitKey);
    EXPECT_EQ(host.activeVideos, 1);
    EXPECT_FALSE(activity.mayShow(delta, 1));
    EXPECT_EQ(activity.state(), VideoActivity::kAwaitKey);
    EXPECT_TRUE(activity.mayShow(key, 1));
    EXPECT_EQ(activity.state(), VideoActivity::kRunning);
    EXPECT_TRUE(activity.mayShow(delta, 1));

    // Stopped after showing a frame: later frames wait for a key frame while the player presents.
    activity.set(false, false);
    activity.noteShown(true);
    EXPECT_EQ(activity.state(), VideoActivity::kStoppedAwaitKey);
    host.presenting = 0;
    EXPECT_FALSE(activity.mayShow(key, 1));
    host.presenting = 1;
    EXPECT_FALSE(activity.mayShow(delta, 1));
    EXPECT_TRUE(activity.mayShow(key, 1));

    // Around a suspension changes are only recorded; resuming waits for a key frame.
    activity.set(true, false);
    EXPECT_EQ(host.activeVideos, 1);
    activity.setDeferred(true);
    activity.set(false, false);
    EXPECT_EQ(activity.state(), VideoActivity::kRunning);
    activity.set(true, false);
    activity.setDeferred(false);
    EXPECT_EQ(activity.state(), VideoActivity::kRunning);
    activity.set(false, false);
    activity.setDeferred(true);
    activity.set(true, false);
    activity.setDeferred(false);
    EXPECT_EQ(activity.state(), VideoActivity::kAwaitKey);
    EXPECT_EQ(host.activeVideos, 1);
}

TEST(VideoDecoderTest, RowBuffersAndCache)
{
    int destroyed = 0;
    CountedDecoder decoder(nullptr, &destroyed);
    uint8_t* buffer = decoder.rowBuffer(64, -1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(decoder.rowBuffer(32, -1), buffer);
    EXPECT_EQ(decoder.rowCached(-1, 10, -1), 1);
    EXPECT_EQ(decoder.rowCached(-1, 10, -1), 1);
    EXPECT_EQ(decoder.rowCached(5, 10, -1), 1);
    EXPECT_EQ(decoder.rowCached(5, 8, -1), 0);
    EXPECT_EQ(decoder.rowCached(5, 12, -1), 1);
    EXPECT_EQ(decoder.rowCached(5, 12, 0), 1);
    decoder.rowBuffer(128, -1);
    EXPECT_EQ(decoder.rowCached(5, 12, -1), 1);
}

TEST(VideoDecoderTest, PresentationSizes)
{
    TestPlayerHost host;
    BitmapVideo video(3);
    VideoDecoder* decoder = createVideoDecoder(&video, &host);
    decoder->prepareOutput(&video, 64, 32, false, false, 5);
    ASSERT_TRUE(video.bitmap.hasPixels());
    EXPECT_EQ(video.renderStates, (std::vector<std::string> {"software"}));
    EXPECT_EQ(video.bitmap.width(), 64);
    video.bitmap.lockBits(true);
    video.bitmap.pixels()[0] = 9;
    video.bitmap.unlockBits();
    decoder->prepareOutput(&video, 64, 32, false, false, 5);
    EXPECT_EQ(video.bitmap.row(0)[0], 9);  // same size: the pixels stay
    EXPECT_EQ(video.renderStates.size(), 1u) << "nothing new to tell";
    decoder->prepareOutput(&video, 32, 32, false, false, 5);
    EXPECT_EQ(video.bitmap.width(), 32);
    EXPECT_EQ(video.bitmap.row(0)[0], 0);
    EXPECT_EQ(video.renderStates.size(), 2u);
    decoder->prepareOutput(&video, 32767, 32, false, false, 5);
    EXPECT_FALSE(video.bitmap.hasPixels());
    EXPECT_EQ(video.renderStates.size(), 2u);
}

// The codec text goes with "renderState" only for movies from the runtime maker's domain, and only
// from decoders that describe themselves.
TEST(VideoDecoderTest, RenderStatesCarryTheCodecTextOnlyForTheMakersMovies)
{
    TestPlayerHost host;
    for (auto [codec, shown, heard] : {std::tuple {uint8_t(4), false, "software"},
                                       {uint8_t(4), true, "software Software,VP6,On2,,"},
                                       {uint8_t(2), true, "software Software,Sorenson,Sorenson,,"},
                                       {uint8_t(3), true, "software"}}) {
        SCOPED_TRACE(int(codec));
        BitmapVideo video(codec);
        video.codecShown = shown;
        VideoDecoder* decoder = createVideoDecoder(&video, &host);
        ASSERT_NE(decoder, nullptr);
        decoder->prepareOutput(&video, 16, 16, false, false, 5);
        EXPECT_EQ(video.renderStates, (std::vector<std::string> {heard}));
    }
}

// Wraps the real pool to see which rows each band covers.
class BandLog final : public codecs::JobPool
{
public:
    explicit BandLog(codecs::JobPool& pool) : pool_(pool) {}
    int reserveThreads(int n, int* threads, bool keepShare) override { return pool_.reserveThreads(n, threads, keepShare); }
    void startJob(int thread, JobBody body, void* data) override
    {
        const auto* job = static_cast<YuvBandJob*>(data);
        bands.emplace_back(job->first, job->end);
        pool_.startJob(thread, body, data);
    }
    void waitDone(int thread) override { pool_.waitDone(thread); }
    std::vector<std::pair<int32_t, int32_t>> bands;

private:
    codecs::JobPool& pool_;
};

TEST(VideoDecoderTest, WholeFramesConvertInBands)
{
    codecs::BackgroundThreadManager threads(4);
    for (int32_t height : {480, 481, 479}) {
        SCOPED_TRACE(height);
        BandLog log(threads);
        TestPlayerHost host;
        host.pool = &log;
        int destroyed = 0;
        CountedDecoder decoder(&host, &destroyed);
        std::vector<uint8_t> luma(size_t(8 * height)), chroma(size_t(4 * ((height + 1) / 2) + 4));
        for (size_t i = 0; i < luma.size(); ++i)
            luma[i] = uint8_t(16 + i % 200);
        for (size_t i = 0; i < chroma.size(); ++i)
            chroma[i] = uint8_t(60 + i % 130);
        std::unique_ptr<YuvToRgbTable, void (*)(YuvToRgbTable*)> table(YuvToRgbTable::create(0, false), YuvToRgbTable::destroy);
        VideoFramePlanes planes {luma.data(), chroma.data(), chroma.data() + 4, nullptr};
        VideoFrameHandle handle;
        handle.table = table.get();
        handle.width = 8;
        handle.height = height;
        handle.planes = &planes;
        handle.lumaStride = 8;
        handle.chromaStride = 4;
        decoder.handle = &handle;
        codecs::MemoryBitmap bitmap;
        ASSERT_TRUE(bitmap.createPixels(codecs::PixelFormat::Argb32, 8, height, nullptr));
        EXPECT_EQ(decoder.convertTo32(&bitmap), 1);
        if (height >= 480) {
            ASSERT_EQ(log.bands.size(), 3u);
            EXPECT_EQ(log.bands[0], std::pair(0, 120));
            EXPECT_EQ(log.bands[2], std::pair(240, 360));
        } else {
            EXPECT_TRUE(log.bands.empty());
        }
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                uint32_t want = 0;
                VideoFrameHandle::readPixel32(&handle, x, y, &want);
                ASSERT_EQ(bitmap.pixel(x, y), want) << x << "," << y;
            }
        }
    }
}

// The frame output converts with the decoder's colour space, whatever table the codec built.
TEST(VideoDecoderTest, PicturesConvertInTheDecodersColourSpace)
{
    int destroyed = 0;
    CountedDecoder decoder(nullptr, &destroyed);
    std::unique_ptr<YuvToRgbTable, void (*)(YuvToRgbTable*)> table(YuvToRgbTable::create(0, false), YuvToRgbTable::destroy);
    std::unique_ptr<YuvToRgbTable, void (*)(YuvToRgbTable*)> bt709(YuvToRgbTable::create(1, true), YuvToRgbTable::destroy);
    uint8_t luma[4] = {81, 81, 81, 81}, cb[1] = {90}, cr[1] = {240};
    VideoFramePlanes planes {luma, cb, cr, nullptr};
    VideoFrameHandle handle;
    handle.table = table.get();
    handle.width = handle.height = 2;
    handle.planes = &planes;
    handle.lumaStride = 2;
    handle.chromaStride = 1;
    decoder.handle = &handle;
    decoder.setColourSpace(1, true);
    codecs::MemoryBitmap bitmap;
    ASSERT_TRUE(bitmap.createPixels(codecs::PixelFormat::Argb32, 2, 2, nullptr));
    EXPECT_EQ(decoder.convertTo32(&bitmap), 1);
    EXPECT_EQ(bitmap.pixel(1, 1), bt709->argb(81, 90, 240));
    EXPECT_NE(bt709->argb(81, 90, 240), 0xFFFF0000u) << "BT.601 video range gives pure red";
}

// A display context whose renderer would draw from upload targets: it records what it was asked
// to make, and each target what it was given.
class TargetContext final : public display::DisplayContext
{
public:
    struct Target final : display::VideoUploadTarget
    {
        Target(int32_t w, int32_t h, uint32_t f) : w(w), h(h), flags(f) {}
        int32_t width() const override { return w; }
        int32_t height() const override { return h; }
        bool matches() const override { return valid; }
        bool supportsAlpha() const override { return flags & kAlphaPlane; }
        bool beginUpload() override { return true; }
        void uploadRegion(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t lumaStride, int32_t, int32_t) override
        {
            uploads.push_back({planes[0][0], first, count, lumaStride});
        }
        void endUpload() override { ++ended; }
        void setColourMode(int32_t m) override { mode = m; }

        int32_t w, h;
        uint32_t flags;
        bool valid = true;
        std::vector<std::tuple<int, int32_t, int32_t, int32_t>> uploads;
        int ended = 0;
        int32_t mode = -1;
    };

    bool beginFrame(int32_t) override { return true; }
    void finishFrame() override {}
    int32_t kind() const override { return contextKind; }
    std::shared_ptr<display::VideoUploadTarget> createVideoTarget(int32_t width, int32_t height, uint32_t flags) override
    {
        asked.push_back({width, height, flags});
        if (refuse)
            return nullptr;
        made = std::make_shared<Target>(width, height, flags);
        return made;
    }

    int32_t contextKind = 2;
    bool refuse = false;
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> asked;
    std::shared_ptr<Target> made;
};

// On a context whose renderer draws from targets, the frames go to one target kept while the size
// (and alpha) stays and made again when they change; the bitmap becomes a placeholder showing it.
// Another context kind, a detach or no GPU hint give the bitmap its pixels again.
TEST(VideoDecoderTest, GpuTargetsFollowTheFrameSizeAndGiveWayToTheBitmap)
{
    TestPlayerHost host;
    TargetContext context;
    int destroyed = 0;
    BitmapVideo video(9);
    // The video holds the decoder's only reference.
    auto* counted = new CountedDecoder(&host, &destroyed);
    video.bindDecoder(counted);
    CountedDecoder& decoder = *counted;
    video.context = &context;
    uint8_t luma[16 * 8] = {77}, chroma[8 * 4] = {128};
    VideoFramePlanes planes {luma, chroma, chroma, nullptr};
    VideoFrameHandle handle;
    handle.width = 16;
    handle.height = 8;
    handle.planes = &planes;
    handle.lumaStride = 16;
    handle.chromaStride = 8;
    decoder.handle = &handle;

    decoder.prepareOutput(&video, 16, 8, true, false, 5);
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0], std::make_tuple(16, 8, 0x1000u));
    ASSERT_TRUE(decoder.textureTarget());
    EXPECT_EQ(video.shownTarget.get(), decoder.textureTarget());
    EXPECT_EQ(video.bitmap.pixelFormat(), codecs::PixelFormat::Surface);
    EXPECT_EQ(video.boundDecoder(), &decoder);
    EXPECT_EQ(video.renderStates, (std::vector<std::string> {"software"}));
    decoder.setColourSpace(1, true);
    EXPECT_TRUE(decoder.uploadPicture(&video));
    EXPECT_EQ(context.made->uploads, (std::vector<std::tuple<int, int32_t, int32_t, int32_t>> {{77, 0, 8, 16}}));
    EXPECT_EQ(context.made->ended, 1);
    EXPECT_EQ(context.made->mode, 17) << "BT.709 full range";

    decoder.prepareOutput(&video, 16, 8, true, false, 5);
    EXPECT_EQ(context.asked.size(), 1u) << "same size: the target stays";
    decoder.prepareOutput(&video, 32, 16, true, false, 5);
    ASSERT_EQ(context.asked.size(), 2u);
    EXPECT_EQ(std::get<0>(context.asked[1]), 32);
    decoder.prepareOutput(&video, 32, 16, true, true, 5);
    ASSERT_EQ(context.asked.size(), 3u) << "an alpha frame needs a target with an alpha plane";
    EXPECT_EQ(std::get<2>(context.asked[2]), 0x9000u);
    context.made->valid = false;
    decoder.prepareOutput(&video, 32, 16, true, true, 5);
    EXPECT_EQ(context.asked.size(), 4u) << "a target that no longer matches is made again";
    decoder.prepareOutput(&video, 32, 16, true, false, 5);
    ASSERT_EQ(context.asked.size(), 5u) << "opaque frames again: a target without alpha";
    EXPECT_EQ(std::get<2>(context.asked[4]), 0x1000u);
    EXPECT_EQ(video.renderStates.size(), 1u);

    decoder.detachOutputs(&video);
    EXPECT_FALSE(decoder.textureTarget());
    EXPECT_FALSE(video.shownTarget);
    EXPECT_FALSE(decoder.uploadPicture(&video));

    for (auto [kind, hint] : {std::pair {2, false}, {0, true}}) {
        SCOPED_TRACE(kind);
        decoder.prepareOutput(&video, 32, 16, true, false, 5);
        ASSERT_TRUE(decoder.textureTarget());
        context.contextKind = kind;
        decoder.prepareOutput(&video, 32, 16, hint, false, 5);
        EXPECT_FALSE(decoder.textureTarget());
        EXPECT_FALSE(video.shownTarget);
        EXPECT_EQ(video.bitmap.pixelFormat(), codecs::PixelFormat::Argb32);
        EXPECT_TRUE(video.bitmap.hasPixels());
        context.contextKind = 2;
    }
}

// A context that cannot make a target sends the decoder to the bitmap for the rest of its life.
TEST(VideoDecoderTest, AFailedGpuTargetLeavesTheBitmapPathForGood)
{
    TestPlayerHost host;
    TargetContext context;
    context.refuse = true;
    int destroyed = 0;
    BitmapVideo video(9);
    video.context = &context;
    // The video holds the decoder's only reference.
    auto* counted = new CountedDecoder(&host, &destroyed);
    video.bindDecoder(counted);
    CountedDecoder& decoder = *counted;
    decoder.prepareOutput(&video, 16, 8, true, false, 5);
    EXPECT_TRUE(decoder.gpuPathFailed());
    EXPECT_EQ(video.bitmap.pixelFormat(), codecs::PixelFormat::Argb32);
    EXPECT_TRUE(video.bitmap.hasPixels());
    context.refuse = false;
    decoder.prepareOutput(&video, 32, 16, true, false, 5);
    EXPECT_EQ(context.asked.size(), 1u);
    EXPECT_FALSE(decoder.textureTarget());
}

// Without a GPU renderer the hint holds only for frames larger than the screen by a tenth.
TEST(VideoDecoderTest, TheGpuHintWithoutAGpuRendererFollowsTheFrameSize)
{
    TestPlayerHost host;
    int destroyed = 0;
    CountedDecoder decoder(&host, &destroyed);
    EXPECT_TRUE(decoder.gpuHint(true, 1000, 1000));
    EXPECT_FALSE(decoder.gpuHint(true, 800, 600));
    EXPECT_FALSE(decoder.gpuHint(false, 1000, 1000));
}

} // namespace
} // namespace media
