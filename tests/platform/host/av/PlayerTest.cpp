#include "platform/host/av/Player.h"

#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/WavFileSink.h"
#include "platform/host/core/Host.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/quartz/MediaTime.h"
#include "platform/host/testing/HostTest.h"
#include "tests/platform/host/av/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace platform::av {
namespace {

using host::testing::runMainLoopUntil;
using testing::MediaFixtures;

class PlayerTest : public host::testing::HostTest
{
protected:
    static void SetUpTestSuite() { fixtures = new MediaFixtures(); }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(fixtures->made());
    }
    void TearDown() override
    {
        if (endObserver_)
            ns::NotificationCenter::defaultCenter().removeObserver(endObserver_);
        player_.reset();
        item_.reset();
        // Changes the workers posted before they stopped find their items gone.
        ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
        HostTest::TearDown();
    }

    // An item of the URL with a BGRA output and a player, run to a settled status.
    PlayerItem::Status open(const std::string& url)
    {
        if (endObserver_)
            ns::NotificationCenter::defaultCenter().removeObserver(endObserver_);
        item_ = PlayerItem::playerItemWithURL(url);
        output_ = std::make_shared<PlayerItemVideoOutput>(kPixelFormatType_32BGRA);
        item_->addOutput(output_);
        item_->addObserver("status", [this](const std::string& keyPath) { changes_.push_back(keyPath); });
        item_->addObserver("playbackLikelyToKeepUp", [this](const std::string& keyPath) { changes_.push_back(keyPath); });
        endObserver_ = ns::NotificationCenter::defaultCenter().addObserver(PlayerItem::kDidPlayToEndTimeNotification, item_.get(),
                                                                          [this](const ns::Notification&) { ++ends_; });
        player_ = Player::playerWithPlayerItem(item_);
        EXPECT_TRUE(runMainLoopUntil([&] { return item_->status() != PlayerItem::kStatusUnknown; }));
        return item_->status();
    }

    // The picture the output hands for the item time now, once it is known.
    PixelBufferRef pictureNow(double* shownAt = nullptr)
    {
        PixelBufferRef picture;
        const Time now = output_->itemTimeForHostTime(ca::currentMediaTime());
        EXPECT_TRUE(runMainLoopUntil([&] { return output_->hasNewPixelBufferForItemTime(now); })) << now.seconds();
        Time shown;
        picture = output_->copyPixelBufferForItemTime(now, &shown);
        if (shownAt)
            *shownAt = shown.seconds();
        return picture;
    }

    static inline MediaFixtures* fixtures = nullptr;
    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<PlayerItemVideoOutput> output_;
    std::shared_ptr<Player> player_;
    std::vector<std::string> changes_;
    uint64_t endObserver_ = 0;
    int32_t ends_ = 0;
};

TEST_F(PlayerTest, PlaysFromTheServerAsFfmpegDecodesTheFrameDue)
{
    for (const char* name : {"v.mp4", "late.mp4"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(open(fixtures->url(name)), PlayerItem::kStatusReadyToPlay);
        EXPECT_NEAR(item_->duration().seconds(), 2.0, 0.05);
        ASSERT_EQ(item_->tracks().size(), 2u);
        EXPECT_EQ(item_->tracks()[0].assetTrack.info.naturalWidth, 320);
        EXPECT_EQ(item_->tracks()[0].assetTrack.info.naturalHeight, 240);
        EXPECT_GT(item_->asset()->tracks()[0].info.totalSampleDataLength, 0);
        EXPECT_TRUE(runMainLoopUntil([&] { return item_->hasFirstPicture(); }));

        // Standing still at 0 the first frame is due; then 0.52 s of playing shows frame 15.
        PixelBufferRef first = pictureNow();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->pixelFormatType(), kPixelFormatType_32BGRA);
        EXPECT_GE(testing::psnr(*first, fixtures->referenceFrame(0)), 45);
        // Only BGRA is made.
        auto yuv = std::make_shared<PlayerItemVideoOutput>(0x32767579);
        item_->addOutput(yuv);
        EXPECT_FALSE(yuv->hasNewPixelBufferForItemTime(Time::zero()));
        player_->play();
        EXPECT_EQ(player_->rate(), 1);
        advanceMs(520);
        double shownAt = 0;
        PixelBufferRef due = pictureNow(&shownAt);
        ASSERT_TRUE(due);
        EXPECT_NEAR(shownAt, 0.5, 1e-3);
        EXPECT_GE(testing::psnr(*due, fixtures->referenceFrame(15)), 45);
        // Nothing new until the next frame falls due.
        EXPECT_FALSE(output_->hasNewPixelBufferForItemTime(output_->itemTimeForHostTime(ca::currentMediaTime())));

        // A seek while paused stays paused and shows the frame at the target.
        player_->pause();
        player_->seekToTime(Time::make(1000, 1000));
        EXPECT_EQ(player_->rate(), 0);
        due = pictureNow(&shownAt);
        ASSERT_TRUE(due);
        EXPECT_NEAR(shownAt, 1.0, 1e-3);
        EXPECT_GE(testing::psnr(*due, fixtures->referenceFrame(30)), 45);

        // Played to the end: one notice, and the player stands still at the end.
        player_->play();
        advanceMs(1200);
        EXPECT_TRUE(runMainLoopUntil([&] { return ends_ == 1; }));
        advanceMs(500);
        runMainLoopUntil([] { return false; }, 0.05);
        EXPECT_EQ(ends_, 1);
        EXPECT_EQ(player_->rate(), 0);
        EXPECT_NEAR(player_->currentTime().seconds(), 2.0, 0.05);
        EXPECT_EQ(changes_.front(), "status");
        ends_ = 0;
        changes_.clear();
    }
}

TEST_F(PlayerTest, SoundOnlyItemsAreReadyWithoutPictures)
{
    ASSERT_EQ(open(fixtures->url("a.m4a")), PlayerItem::kStatusReadyToPlay);
    ASSERT_EQ(item_->tracks().size(), 1u);
    EXPECT_EQ(item_->tracks()[0].assetTrack.mediaType(), kMediaTypeAudio);
    EXPECT_FALSE(item_->videoEnabled());
    EXPECT_TRUE(runMainLoopUntil([&] { return item_->isPlaybackLikelyToKeepUp(); }));
    player_->play();
    advanceMs(2100);
    EXPECT_TRUE(runMainLoopUntil([&] { return ends_ == 1; }));
}

TEST_F(PlayerTest, PlaylistsPlayAcrossTheirSegments)
{
    ASSERT_EQ(open(fixtures->url("hls.m3u8")), PlayerItem::kStatusReadyToPlay);
    EXPECT_NEAR(item_->duration().seconds(), 3.0, 0.1);
    player_->play();
    for (int32_t frame : {10, 40, 75}) {
        advanceMs(frame == 10 ? 350 : (frame == 40 ? 1000 : 1167));
        double shownAt = 0;
        PixelBufferRef due = pictureNow(&shownAt);
        ASSERT_TRUE(due);
        EXPECT_NEAR(shownAt, frame / 30.0, 1e-3);
        EXPECT_GE(testing::psnr(*due, fixtures->referenceFrame(frame, true)), 45) << frame;
    }
}

TEST_F(PlayerTest, PlaylistSegmentsOfOtherSchemesFailTheItem)
{
    std::ifstream in(fixtures->path("hls.m3u8"));
    const std::string playlist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* segment : {"file:///etc/hostname", "ftp://127.0.0.1/hls1.m4s", "data:,x"}) {
        SCOPED_TRACE(segment);
        std::string named = playlist;
        named.replace(named.find("hls1.m4s"), 8, segment);
        std::ofstream(fixtures->path("named.m3u8")) << named;
        open(fixtures->url("named.m3u8"));
        player_->play();
        advanceMs(3100);
        EXPECT_TRUE(runMainLoopUntil([&] { return item_->status() == PlayerItem::kStatusFailed; }));
        EXPECT_EQ(ends_, 0);
    }
}

TEST_F(PlayerTest, ItemsFailOnWhatTheyCannotPlayOrMayNotRead)
{
    EXPECT_EQ(open(fixtures->url("bad.mp4")), PlayerItem::kStatusFailed);
    EXPECT_EQ(open(fixtures->url("missing.mp4")), PlayerItem::kStatusFailed);
    // libavformat's own protocols are off, and a file needs the application's opener.
    EXPECT_EQ(open("file://" + fixtures->path("v.mp4")), PlayerItem::kStatusFailed);
    EXPECT_EQ(open("ftp://127.0.0.1/v.mp4"), PlayerItem::kStatusFailed);
}

TEST_F(PlayerTest, AssetsLoadTheirTracksOnTheirOwnThread)
{
    auto asset = URLAsset::URLAssetWithURL(fixtures->url("v.mp4"));
    std::atomic<bool> done {false};
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [&] { done = true; });
    EXPECT_TRUE(runMainLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), URLAsset::kLoaded);
    ASSERT_EQ(asset->tracks().size(), 2u);
    EXPECT_TRUE(asset->tracks()[0].hasMediaCharacteristic(kMediaCharacteristicVisual));
    EXPECT_FALSE(asset->tracks()[1].hasMediaCharacteristic(kMediaCharacteristicVisual));
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.05);

    auto bad = URLAsset::URLAssetWithURL(fixtures->url("bad.mp4"));
    done = false;
    bad->loadValuesAsynchronouslyForKeys({"tracks"}, [&] { done = true; });
    EXPECT_TRUE(runMainLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(bad->statusOfValueForKey("tracks"), URLAsset::kFailed);
}

TEST_F(PlayerTest, TheToneReachesTheMix)
{
    const std::string path = host().container().root() + "/mix.wav";
    {
        host::AudioEngine engine(std::make_unique<host::WavFileSink>(path));
        host::AudioEngine::setCurrent(&engine);
        ASSERT_EQ(open(fixtures->url("a.m4a")), PlayerItem::kStatusReadyToPlay);
        EXPECT_TRUE(runMainLoopUntil([&] { return item_->isPlaybackLikelyToKeepUp(); }));
        player_->play();
        for (int i = 0; i < 15; ++i)
            advanceMs(100);
        // The item's audio queue goes before the engine.
        player_.reset();
        item_.reset();
        host::AudioEngine::setCurrent(nullptr);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> left;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
        left.push_back(int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8));
    const auto first = std::find_if(left.begin(), left.end(), [](int16_t sample) { return std::abs(sample) > 1000; });
    ASSERT_NE(first, left.end());
    // Half a second of the tone from where it is first heard: 440 rising zero crossings a second.
    const size_t start = size_t(first - left.begin()) + 2205;
    ASSERT_GT(left.size(), start + 22050);
    int32_t crossings = 0;
    for (size_t i = start + 1; i < start + 22050; ++i)
        crossings += left[i - 1] < 0 && left[i] >= 0;
    EXPECT_NEAR(crossings, 220, 3);
}

} // namespace
} // namespace platform::av
