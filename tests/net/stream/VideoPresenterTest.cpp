#include "net/stream/StreamVideoSink.h"
#include "net/stream/ThreadedMediaComponent.h"
#include "net/stream/VideoPresenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace net::stream {
namespace {

struct RecordingTarget final : PresentationTarget
{
    bool attachFrame(const FrameRecord& frame) override
    {
        shown.push_back(frame.time);
        return true;
    }
    void dimensionChanged(int32_t width, int32_t height) override
    {
        notices.push_back("DimensionChange " + std::to_string(width) + "x" + std::to_string(height));
    }
    void reportRenderState(bool) override { notices.push_back("renderState"); }

    std::vector<int32_t> shown;
    std::vector<std::string> notices;
};

// A screen-video frame of the size without block data: opaque black.
std::vector<uint8_t> blankScreenFrame(int32_t width, int32_t height)
{
    std::vector<uint8_t> frame = {0x13, uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)};
    const int32_t blocks = ((width + 15) / 16) * ((height + 15) / 16);
    frame.resize(frame.size() + size_t(blocks) * 2, 0);
    return frame;
}

struct Presenting
{
    Presenting()
    {
        StreamFormat format;
        format.videoCodec = kCodecScreenVideo;
        format.videoSink = &sink;
        FormatDetails details;
        EXPECT_TRUE(pipeline->open(format, details));
    }
    ~Presenting()
    {
        presenter.releaseCurrentFrame(*pipeline);
        pipeline->release();
        EXPECT_EQ(sink.outstanding(), 0);
    }
    void push(int32_t time, int32_t width, int32_t height)
    {
        const std::vector<uint8_t> bytes = blankScreenFrame(width, height);
        pipeline->pushSample(StreamSample::make(StreamSample::kVideo, time, 1, bytes.data(), int32_t(bytes.size())));
    }
    // Presents at `time` until a frame shows or a second passes.
    bool presentSoon(int32_t time, bool newest)
    {
        for (int i = 0; i < 200; ++i) {
            if (presenter.present(*pipeline, time, newest))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    StreamVideoSink sink;
    ThreadedMediaComponent* pipeline = new ThreadedMediaComponent;
    RecordingTarget target;
    VideoPresenter presenter {target};
};

TEST(VideoPresenterTest, ADimensionChangeOncePerSizeAndBeforeTheRenderState)
{
    Presenting video;
    video.push(0, 64, 48);
    video.push(40, 64, 48);
    video.push(80, 32, 32);
    for (int32_t time : {0, 40, 80}) {
        ASSERT_TRUE(video.presentSoon(time, false)) << time;
        video.presenter.reportPendingRenderState(false);
    }
    EXPECT_EQ(video.target.shown, (std::vector<int32_t> {0, 40, 80}));
    EXPECT_EQ(video.target.notices,
              (std::vector<std::string> {"DimensionChange 64x48", "renderState", "DimensionChange 32x32", "renderState"}));
    EXPECT_EQ(video.presenter.width(), 32);
}

TEST(VideoPresenterTest, UnbufferedWithoutAudioTheNewestFrameShows)
{
    for (bool newest : {false, true}) {
        SCOPED_TRACE(newest);
        Presenting video;
        video.push(0, 64, 48);
        ASSERT_TRUE(video.presentSoon(0, newest));
        video.push(1000, 64, 48);
        // At time 0 a frame at 1,000 is not due; the newest is shown all the same.
        EXPECT_EQ(video.presentSoon(0, newest), newest);
        EXPECT_EQ(video.presenter.lastPresentedTime(), newest ? 1000 : 0);
    }
}

// A pipeline handing out the frames it is given, as a decoder reporting no size does.
struct GivenFrames final : MediaComponent
{
    bool getFrame(int32_t, FrameRecord& frame, bool) override
    {
        if (frames.empty())
            return false;
        frame = frames.front();
        frames.erase(frames.begin());
        return true;
    }
    void releaseFrame(FrameRecord&) override { ++released; }
    std::vector<FrameRecord> frames;
    int32_t released = 0;
};

TEST(VideoPresenterTest, AFrameWithoutASizeKeepsTheStreamSize)
{
    FrameBitmap picture;
    auto* pipeline = new GivenFrames;
    FrameRecord sized;
    sized.bitmap = &picture;
    sized.width = 320;
    sized.height = 240;
    FrameRecord unsized = sized;
    unsized.time = 40;
    unsized.width = unsized.height = 0;
    pipeline->frames = {sized, unsized};
    RecordingTarget target;
    VideoPresenter presenter(target);
    EXPECT_TRUE(presenter.present(*pipeline, 0, false));
    EXPECT_TRUE(presenter.present(*pipeline, 40, false));
    EXPECT_EQ(presenter.width(), 320);
    EXPECT_EQ(presenter.height(), 240);
    EXPECT_EQ(target.notices, (std::vector<std::string> {"DimensionChange 320x240"}));
    // The first frame went back when the second was shown; the second goes back on release.
    EXPECT_EQ(pipeline->released, 1);
    presenter.releaseCurrentFrame(*pipeline);
    EXPECT_EQ(pipeline->released, 2);
    pipeline->release();
}

} // namespace
} // namespace net::stream
