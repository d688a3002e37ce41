#include "platform/ios/views/CTStageVideoView.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/uikit/View.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/views/CTVideoView.h"
#include "platform/ios/views/CTVideoViewController.h"
#include "tests/platform/host/av/MediaFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using host::testing::runMainLoopUntil;

// The player's side as the host reached it, one line a call.
class RecordingStageVideo final : public StageVideoClient
{
public:
    bool stageVideoAlive() const override { return alive; }
    bool hasStream() const override { return stream; }
    void dispatchStatus(const char* code, const char* level) override { calls.push_back(std::string(code) + " " + level); }
    void sendPlayStatusData() override { calls.push_back("onPlayStatus"); }
    void setNativeVideoSize(int32_t width, int32_t height) override
    {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    int32_t contentVersion() const override { return version; }
    void dispatchRenderState(int32_t state, int32_t colorSpace, const char* codec) override
    {
        calls.push_back("renderState " + std::to_string(state) + " " + std::to_string(colorSpace) + " " + (codec ? codec : "-"));
    }
    void setNativeVisible(bool visible) override { this->visible = visible; }
    bool isRootFromVendorDomain() const override { return false; }
    bool bufferFullOnLikelyToKeepUp() const override { return fullOnLikely; }
    std::string applicationDirectory() const override { return appFolder; }
    std::string applicationStorageDirectory() const override { return storageFolder; }

    bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
    long indexOf(const std::string& call) const
    {
        const auto found = std::find(calls.begin(), calls.end(), call);
        return found == calls.end() ? -1 : long(found - calls.begin());
    }

    bool alive = true;
    bool stream = true;
    bool visible = false;
    bool fullOnLikely = true;
    int32_t version = 12;
    std::string appFolder;
    std::string storageFolder = "/nonexistent";
    std::vector<std::string> calls;
};

constexpr const char* kStart = "NetStream.Play.Start status";
constexpr const char* kStop = "NetStream.Play.Stop status";
constexpr const char* kNotFound = "NetStream.Play.StreamNotFound error";
constexpr const char* kAccelerated = "renderState 2 5 -";

class CTStageVideoViewTest : public host::testing::HostTest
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
        client_.appFolder = fixtures->folder();
        host_ = CTStageVideoView::create(nullptr, &client_);
        ASSERT_TRUE(host_);
    }
    void TearDown() override
    {
        host_.reset();
        ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
        HostTest::TearDown();
    }

    // Plays the URL until the controller's item has a settled status.
    void playToStatus(const std::string& url)
    {
        // The player of an item before stays until the next item's replaces it.
        const av::Player* before = host_->controller()->avplayer().get();
        host_->play(url);
        EXPECT_TRUE(runMainLoopUntil([&] {
            const auto& player = host_->controller()->avplayer();
            return player && player.get() != before && player->currentItem()->status() != av::PlayerItem::kStatusUnknown;
        }));
    }
    // Plays the URL until "NetStream.Play.Start": the first picture is decoded, then the wait for
    // it looks again.
    void playToStart(const std::string& url)
    {
        playToStatus(url);
        EXPECT_TRUE(runMainLoopUntil([&] { return host_->videoView()->layer().isReadyForDisplay(); }));
        advanceMs(10);
        waitFor(kStart);
    }
    void waitFor(const std::string& call)
    {
        EXPECT_TRUE(runMainLoopUntil([&] { return client_.has(call); })) << call;
    }

    static inline av::testing::MediaFixtures* fixtures = nullptr;
    RecordingStageVideo client_;
    std::unique_ptr<CTStageVideoView> host_;
};

TEST_F(CTStageVideoViewTest, ApplicationUrlsResolveInsideTheirRootsAndOthersMustParse)
{
    std::string path;
    EXPECT_TRUE(resolveApplicationUrl("APP:/v.mp4", client_, path));
    EXPECT_EQ(path, fixtures->path("v.mp4"));
    EXPECT_TRUE(resolveApplicationUrl("app:/v%2Emp4?x=1", client_, path));
    for (const char* refused : {"app:/missing.mp4", "app:/../v.mp4", "app:/%2e%2e/etc/passwd", "app-storage:/v.mp4", "http://h/v.mp4"})
        EXPECT_FALSE(resolveApplicationUrl(refused, client_, path)) << refused;
    EXPECT_TRUE(isPlaylistUrl("http://h/x.M3U8?token=1"));
    EXPECT_FALSE(isPlaylistUrl("http://h.m3u8/x"));
    EXPECT_FALSE(isPlaylistUrl("http://h/x.mp4#a.m3u8"));

    // Nothing that cannot be resolved or parsed reaches the player, and the host stays stopped.
    for (const std::string& url : std::vector<std::string> {"app:/missing.mp4", "app:/../v.mp4", "http://127.0.0.1/\xff.mp4", "http://h/a b.mp4"}) {
        client_.calls.clear();
        host_->play(url);
        EXPECT_EQ(client_.calls, std::vector<std::string> {kNotFound}) << url;
        EXPECT_FALSE(host_->started());
        EXPECT_FALSE(host_->controller()->avplayer());
    }
    // A stop when not started sends nothing.
    host_->stop();
    EXPECT_TRUE(client_.calls.size() == 1);
}

TEST_F(CTStageVideoViewTest, PlayStartWaitsForTheFirstPictureWhichIsFfmpegsFrame)
{
    playToStatus("APP:/v.mp4");
    ASSERT_TRUE(host_->started());
    EXPECT_TRUE(client_.has("size 320x240"));
    EXPECT_EQ(host_->videoWidth(), 320);
    // Until the layer holds its first picture, nothing starts.
    EXPECT_FALSE(client_.has(kStart));
    EXPECT_TRUE(runMainLoopUntil([&] { return host_->videoView()->layer().isReadyForDisplay(); }));
    EXPECT_FALSE(client_.has(kStart));
    advanceMs(10);
    waitFor(kStart);
    EXPECT_LT(client_.indexOf(kAccelerated), client_.indexOf(kStart));
    EXPECT_TRUE(client_.visible);
    EXPECT_FALSE(host_->videoView()->isHidden());
    EXPECT_NEAR(host_->getDuration(), 2.0, 0.05);
    EXPECT_GT(host_->getBytesTotal(), 0);

    advanceMs(520);
    av::PixelBufferRef shown;
    EXPECT_TRUE(runMainLoopUntil([&] { return (shown = host_->videoView()->layer().pictureDueNow()) != nullptr; }));
    ASSERT_TRUE(shown);
    EXPECT_NEAR(host_->getTime(), 0.53, 0.02);
    EXPECT_GE(av::testing::psnr(*shown, fixtures->referenceFrame(15)), 45);

    // The compositor takes the layer's picture in the view's frame, in pixels, once the view lies
    // under a stage, and nothing while it is hidden.
    const auto drawn = [&](VideoPlane::ShownPicture& picture) {
        return host_->readShownPicture([&](const VideoPlane::ShownPicture& given) { picture = given; });
    };
    VideoPlane::ShownPicture picture;
    EXPECT_FALSE(drawn(picture)) << "no superview";
    ui::View screen(cg::Rect {0, 0, 400, 300});
    screen.addSubview(host_->videoView());
    host_->videoView()->setFrame({10, 20, 160, 120});
    ASSERT_TRUE(drawn(picture));
    const double scale = CTUtilities::scale();
    EXPECT_EQ(picture.dest, (VideoPlane::Rect {int32_t(10 * scale), int32_t(170 * scale), int32_t(20 * scale), int32_t(140 * scale)}));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);
    EXPECT_EQ(picture.source, (VideoPlane::Rect {0, 320, 0, 240})) << "unplaced, the whole picture";
    EXPECT_EQ(picture.pixels, host_->videoView()->layer().pictureDueNow()->baseAddress());
    // Under the keyboard's pan the layout adds the pan to the frame and the view carries it too;
    // the screen is moved by the pan after composing, so the picture keeps its unmoved place.
    host_->videoView()->setTransform({1, 0, 0, 1, 0, -50});
    host_->videoView()->setFrame({10, 20 - 50, 160, 120});
    EXPECT_EQ(host_->videoView()->frame(), (cg::Rect {10, -30, 160, 120}));
    ASSERT_TRUE(drawn(picture));
    EXPECT_EQ(picture.dest, (VideoPlane::Rect {int32_t(10 * scale), int32_t(170 * scale), int32_t(20 * scale), int32_t(140 * scale)}));
    host_->videoView()->setTransform({});
    host_->videoView()->setHidden(true);
    EXPECT_FALSE(drawn(picture)) << "hidden";
    host_->videoView()->removeFromSuperview();
}

TEST_F(CTStageVideoViewTest, APauseWhileWaitingForThePictureHoldsTheStart)
{
    playToStatus(fixtures->url("v.mp4"));
    host_->pause(true);
    EXPECT_TRUE(runMainLoopUntil([&] { return host_->videoView()->layer().isReadyForDisplay(); }));
    advanceMs(50);
    runMainLoopUntil([] { return false; }, 0.05);
    EXPECT_FALSE(client_.has(kStart));
    EXPECT_EQ(host_->getTime(), 0);
    host_->pause(false);
    advanceMs(10);
    waitFor(kStart);
}

TEST_F(CTStageVideoViewTest, ApplicationPlaylistsReadOnlyTheirOwnFolder)
{
    playToStart("app:/hls.m3u8");
    advanceMs(1500);
    EXPECT_TRUE(runMainLoopUntil([&] { return host_->videoView()->layer().pictureDueNow() != nullptr; }));
    EXPECT_FALSE(client_.has("NetStream.Play.Failed error"));

    // A segment outside the playlist's folder fails the item, though the file is there.
    const tests::TemporaryFolder sibling("ravelmoor-media-sibling");
    ASSERT_FALSE(sibling.path().empty());
    const std::string outside = sibling.path() + "/hls1.m4s";
    std::filesystem::copy_file(fixtures->path("hls1.m4s"), outside);
    std::ifstream in(fixtures->path("hls.m3u8"));
    std::string playlist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    playlist.replace(playlist.find("hls1.m4s"), 8, "../" + std::filesystem::path(sibling.path()).filename().string() + "/hls1.m4s");
    std::ofstream(fixtures->path("escape.m3u8")) << playlist;
    client_.calls.clear();
    playToStatus("app:/escape.m3u8");
    host_->controller()->avplayer()->play();
    advanceMs(3000);
    waitFor("NetStream.Play.Failed error");
}

TEST_F(CTStageVideoViewTest, SoundOnlyItemsStartAtOnce)
{
    playToStatus(fixtures->url("a.m4a"));
    waitFor(kStart);
    EXPECT_FALSE(host_->controller()->waitingForFirstPicture());
}

TEST_F(CTStageVideoViewTest, TheEndStopsOnceAndSeeksAreChecked)
{
    playToStart(fixtures->url("v.mp4"));
    EXPECT_FALSE(host_->seek(2000));
    EXPECT_TRUE(client_.has("NetStream.Seek.InvalidTime error"));
    host_->pause(true);
    EXPECT_TRUE(host_->seek(1500));
    EXPECT_TRUE(client_.has("NetStream.Seek.Notify status"));
    EXPECT_EQ(host_->controller()->avplayer()->rate(), 0);
    advanceMs(100);
    EXPECT_NEAR(host_->getTime(), 1.5, 1e-3);
    host_->pause(false);
    advanceMs(600);
    waitFor(kStop);
    runMainLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(client_.count(kStop), 1);
    EXPECT_EQ(client_.count("onPlayStatus"), 1);
    EXPECT_EQ(host_->controller()->playState(), CTVideoViewController::kStopped);
}

TEST_F(CTStageVideoViewTest, ACorruptFileIsUnavailableThenFailed)
{
    playToStatus(fixtures->url("bad.mp4"));
    waitFor("NetStream.Play.Failed error");
    EXPECT_LT(client_.indexOf("renderState 0 5 -"), client_.indexOf("NetStream.Play.Failed error"));
    EXPECT_FALSE(host_->started());
    EXPECT_TRUE(host_->videoView()->isHidden());
}

TEST_F(CTStageVideoViewTest, BufferFullFollowsTheCompatibilityRecordInForce)
{
    for (bool fullOnLikely : {true, false}) {
        SCOPED_TRACE(fullOnLikely);
        client_.calls.clear();
        client_.fullOnLikely = fullOnLikely;
        playToStart(fixtures->url("v.mp4"));
        waitFor("NetStream.Buffer.Full status");
        runMainLoopUntil([] { return false; }, 0.05);
        EXPECT_EQ(client_.count("NetStream.Buffer.Full status"), 1);
        host_->stop();
        EXPECT_EQ(client_.count(kStop), 1);
        EXPECT_FALSE(client_.visible);
    }
}

TEST_F(CTStageVideoViewTest, LayoutPlacesTheViewInPoints)
{
    using Rect = VideoPlane::Rect;
    EXPECT_EQ(CTStageVideoView::layoutFrame({0, 640, 0, 360}, {0, 1280, 0, 720}, 2, 0, 640, 360), (cg::Rect {0, 0, 640, 360}));
    EXPECT_EQ(CTStageVideoView::layoutFrame(Rect {0, 0, 0, 0}, {0, 1280, 0, 720}, 2, 0, 640, 360), (cg::Rect {0, 0, 0, 0}));
    EXPECT_EQ(CTStageVideoView::layoutFrame({100, 740, 0, 360}, {0, 640, 40, 400}, 1, 10, 640, 360), (cg::Rect {-100, 50, 640, 360}));
    // No destination yet: the view hides.
    host_->videoView()->setHidden(false);
    host_->updateLayout();
    EXPECT_TRUE(host_->videoView()->isHidden());
}

TEST_F(CTStageVideoViewTest, NothingReachesACollectedStageVideo)
{
    client_.alive = false;
    host_->play("app:/missing.mp4");
    EXPECT_TRUE(client_.calls.empty());
}

} // namespace
} // namespace platform
