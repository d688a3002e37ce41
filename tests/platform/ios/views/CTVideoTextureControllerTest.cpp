#include "platform/ios/views/CTVideoTextureController.h"

#include "platform/host/av/PlayerItem.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/quartz/DisplayLink.h"
#include "platform/host/testing/HostTest.h"
#include "tests/platform/host/av/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using host::testing::runMainLoopUntil;

class RecordingTexture final : public VideoTextureClient
{
public:
    CTPlayer* player() const override { return nullptr; }
    bool hasStream() const override { return true; }
    void dispatchStatus(const char* code, const char* level) override { calls.push_back(std::string(code) + " " + level); }
    void setNativeVideoSize(int32_t width, int32_t height) override
    {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void markVideoTextureStarted() override { calls.push_back("started"); }
    void markVideoTextureFrameReady() override { ++framesReady; }
    bool bufferFullOnLikelyToKeepUp() const override { return true; }

    long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

    std::vector<std::string> calls;
    int32_t framesReady = 0;
};

class CTVideoTextureControllerTest : public host::testing::HostTest
{
protected:
    static void SetUpTestSuite() { fixtures = new av::testing::MediaFixtures(); }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(fixtures->made());
        controller_ = std::make_unique<CTVideoTextureController>();
        controller_->setVideoTexture(&texture_);
    }
    void TearDown() override
    {
        controller_.reset();
        ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
        HostTest::TearDown();
    }
    bool waitFor(const std::string& call)
    {
        return runMainLoopUntil([&] { return texture_.count(call) > 0; });
    }

    static inline av::testing::MediaFixtures* fixtures = nullptr;
    RecordingTexture texture_;
    std::unique_ptr<CTVideoTextureController> controller_;
};

TEST_F(CTVideoTextureControllerTest, EachPollHandsOnePictureAndWaitsForTheTexture)
{
    controller_->initAndPlayMovie(fixtures->url("v.mp4"), {});
    ASSERT_TRUE(waitFor("NetStream.Play.Start status"));
    EXPECT_EQ(texture_.calls.front(), "size 320x240");
    EXPECT_EQ(controller_->getWidth(), 320);
    ASSERT_TRUE(controller_->displayLink());
    EXPECT_FALSE(controller_->displayLink()->isPaused());

    // The refresh at 0.5 s shows the frame due then. The link is held until the decoder has that
    // frame: an earlier refresh would hand whatever the decoder had reached meanwhile.
    controller_->displayLink()->setPaused(true);
    advanceMs(483);
    auto probe = std::make_shared<av::PlayerItemVideoOutput>();
    controller_->avplayer()->currentItem()->addOutput(probe);
    ASSERT_TRUE(runMainLoopUntil([&] { return probe->hasNewPixelBufferForItemTime(av::Time::makeWithSeconds(0.5, 90000)); }));
    controller_->resumeDisplayLink();
    EXPECT_TRUE(runMainLoopUntil([&] {
        advanceMs(1);
        return texture_.framesReady > 0;
    }));
    EXPECT_EQ(texture_.framesReady, 1);
    EXPECT_TRUE(controller_->displayLink()->isPaused());
    av::PixelBuffer* picture = controller_->getPixelBufferRef();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelFormatType(), av::kPixelFormatType_32BGRA);
    // It is ffmpeg's decode of a frame about half a second in.
    int32_t best = -1;
    double bestPsnr = 0;
    for (int32_t n = 0; n < 60; ++n) {
        const double psnr = av::testing::psnr(*picture, fixtures->referenceFrame(n));
        if (psnr > bestPsnr)
            best = n, bestPsnr = psnr;
    }
    EXPECT_GE(bestPsnr, 45);
    EXPECT_NEAR(best, 15, 2);

    // Paused while the picture waits: later refreshes take nothing until the texture resumes it.
    advanceMs(200);
    EXPECT_EQ(texture_.framesReady, 1);
    controller_->resumeDisplayLink();
    EXPECT_TRUE(runMainLoopUntil([&] {
        advanceMs(1);
        return texture_.framesReady > 1;
    }));

    // The end: one stop, and the visual tracks are off.
    advanceMs(1400);
    ASSERT_TRUE(waitFor("NetStream.Play.Stop status"));
    runMainLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(texture_.count("NetStream.Play.Stop status"), 1);
    EXPECT_EQ(controller_->playState(), CTVideoTextureController::kStopped);
    for (const av::PlayerItemTrack& track : controller_->avplayer()->currentItem()->tracks())
        EXPECT_EQ(track.enabled, track.assetTrack.mediaType() != av::kMediaTypeVideo);
}

TEST_F(CTVideoTextureControllerTest, ACloseWhileLoadingStartsNothing)
{
    controller_->initAndPlayMovie(fixtures->url("v.mp4"), {});
    controller_->setStartInitialization(false);
    controller_->stop();
    controller_->playComplete();
    runMainLoopUntil([] { return false; }, 0.3);
    EXPECT_FALSE(controller_->displayLink());
    EXPECT_FALSE(controller_->avplayer());
    EXPECT_EQ(texture_.calls, std::vector<std::string> {"NetStream.Play.Stop status"});
}

TEST_F(CTVideoTextureControllerTest, SeeksWithoutAPlayerAndFailuresAreReported)
{
    EXPECT_FALSE(controller_->seek(av::Time::make(100, 1000)));
    EXPECT_EQ(texture_.calls, std::vector<std::string> {"NetStream.Seek.InvalidTime error"});
    texture_.calls.clear();
    controller_->urlError();
    EXPECT_EQ(texture_.calls, std::vector<std::string> {"NetStream.Play.Failed error"});
    texture_.calls.clear();
    controller_->initAndPlayMovie(fixtures->url("bad.mp4"), {});
    EXPECT_TRUE(waitFor("NetStream.Play.Failed error"));
    EXPECT_EQ(controller_->playState(), CTVideoTextureController::kStopped);
}

} // namespace
} // namespace platform
