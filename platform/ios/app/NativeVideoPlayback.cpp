#include "platform/ios/app/NativeVideoPlayback.h"

#include "api/natives/display3d/Resource3DObject.h"
#include "api/natives/media/StageVideoObject.h"
#include "platform/host/foundation/Timer.h"
#include "platform/host/quartz/DisplayLink.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/views/CTStageVideoView.h"
#include "platform/ios/views/CTVideoTextureController.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "stage3d/Context3DResource.h"
#include "vm/core/VMCore.h"

#include <functional>
#include <string>
#include <utility>

namespace platform {

namespace {

// The application's folders as the player's services know them.
class ServiceRoots final : public ApplicationRoots
{
public:
    explicit ServiceRoots(player::PlayerQvmCore* core) : services_(core ? core->systemServices : nullptr) {}
    std::string applicationDirectory() const override { return services_ ? services_->applicationDirectory() : std::string(); }
    std::string applicationStorageDirectory() const override { return services_ ? services_->applicationStorageDirectory() : std::string(); }

private:
    player::PlayerSystemServices* services_;
};

// The statuses of both players come from the main loop, where no script code runs: the core's
// default compatibility record applies, under which "NetStream.Buffer.Full" follows playback
// becoming likely to keep up.
constexpr bool kBufferFullOnLikelyToKeepUp = true;

// The stage video lets go of its stream before it goes, and the stream engine then destroys this
// object: the video outlives it.
class StageVideoPlayback final : public net::NativePlayback, private StageVideoClient
{
public:
    StageVideoPlayback(CTPlayer* player, api::StageVideoObject& video, net::NativePlaybackEvents& events)
        : video_(video), events_(events), roots_(static_cast<player::PlayerQvmCore*>(video.core())), version_(video.contentVersion()),
          host_(CTStageVideoView::create(player ? player->view() : nullptr, this))
    {
        CTStageView* stageView = player ? player->shownStageView() : nullptr;
        host_->attachToDisplay(video.displayList(), stageView ? stageView->stageViewController() : nullptr);
        // The View shows the host in place of the video's own plane from its next layout on.
        video.showNativePlayback(this);
    }
    ~StageVideoPlayback() override
    {
        coreplayer::View* view = host_->view();
        coreplayer::StageVideo* slot = view ? view->findStageVideoForPlane(host_.get()) : nullptr;
        video_.forgetNativePlayback(this);
        // The display context lets go of the host now, not at the next layout.
        if (slot) {
            view->releaseStageVideoPlane(slot);
            view->layOutStageVideos();
        }
    }

    CTStageVideoView& host() { return *host_; }
    void play(const std::string& url) override { host_->play(url); }
    void stop() override
    {
        host_->stop();
        if (host_->view())
            host_->view()->layOutStageVideos();
    }
    void pause(bool pause) override { host_->pause(pause); }
    void seek(int32_t milliseconds) override { host_->seek(milliseconds); }
    double playedSeconds() const override { return host_->getTime(); }
    int64_t bytesTotal() const override { return host_->getBytesTotal(); }
    double duration() const override { return host_->getDuration(); }

private:
    bool stageVideoAlive() const override { return true; }
    bool hasStream() const override { return true; }
    void dispatchStatus(const char* code, const char* level) override { events_.nativeStatus(code, level); }
    void sendPlayStatusData() override { events_.nativePlayStatus(); }
    void setNativeVideoSize(int32_t width, int32_t height) override { events_.nativeVideoSize(width, height); }
    int32_t contentVersion() const override { return version_; }
    void dispatchRenderState(int32_t state, int32_t colorSpace, const char* codec) override
    {
        video_.dispatchRenderState(state, colorSpace, codec ? video_.core()->internConstantString(codec) : nullptr);
    }
    void setNativeVisible(bool visible) override { video_.setNativeVisible(visible); }
    bool isRootFromVendorDomain() const override { return static_cast<player::PlayerQvmCore*>(video_.core())->player().isRootFromVendorDomain(); }
    bool bufferFullOnLikelyToKeepUp() const override { return kBufferFullOnLikelyToKeepUp; }
    std::string applicationDirectory() const override { return roots_.applicationDirectory(); }
    std::string applicationStorageDirectory() const override { return roots_.applicationStorageDirectory(); }

    api::StageVideoObject& video_;
    net::NativePlaybackEvents& events_;
    ServiceRoots roots_;
    // Taken while script plays the stream: the reports come when no script code runs.
    int32_t version_;
    std::unique_ptr<CTStageVideoView> host_;
};

// The texture lets go of its stream before it goes (its disposal too), so it outlives this
// object; its device texture may go first with its context, so it is looked up each time.
class VideoTexturePlayback final : public net::NativePlayback, private VideoTextureClient, private stage3d::VideoFrameSource
{
public:
    VideoTexturePlayback(CTPlayer* player, api::Texture3DObject& texture, net::NativePlaybackEvents& events)
        : player_(player), texture_(texture), events_(events), roots_(static_cast<player::PlayerQvmCore*>(texture.core()))
    {
        controller_.setVideoTexture(this);
    }
    ~VideoTexturePlayback() override
    {
        stage3d::VideoTextureResource* video = texture_.videoResource();
        if (video && video->frameSource == this)
            video->frameSource = nullptr;
    }

    void play(const std::string& url) override
    {
        const std::string target = platformPlayerUrl(url, roots_);
        if (target.empty()) {
            controller_.urlError();
            return;
        }
        controller_.initAndPlayMovie(target, platformFileOpener());
        playing_ = true;
    }
    void stop() override
    {
        if (!std::exchange(playing_, false))
            return;
        // A load still running then starts nothing; the stop is told as the end is.
        controller_.setStartInitialization(false);
        controller_.stop();
        controller_.playComplete();
    }
    void pause(bool pause) override { controller_.pause(pause); }
    void seek(int32_t milliseconds) override { controller_.seek(av::Time::make(milliseconds, 1000)); }
    double playedSeconds() const override { return controller_.getTime(); }
    int64_t bytesTotal() const override { return controller_.getBytesTotal(); }
    double duration() const override { return controller_.getVideoDuration(); }

private:
    CTPlayer* player() const override { return player_; }
    bool hasStream() const override { return true; }
    void dispatchStatus(const char* code, const char* level) override { events_.nativeStatus(code, level); }
    void setNativeVideoSize(int32_t width, int32_t height) override { events_.nativeVideoSize(width, height); }
    void markVideoTextureStarted() override {}
    // The poll copied a new picture: the texture takes it and script hears "textureReady".
    void markVideoTextureFrameReady() override
    {
        stage3d::VideoTextureResource* video = texture_.videoResource();
        const av::PixelBuffer* picture = controller_.getPixelBufferRef();
        if (!video || !picture)
            return;
        video->frameSource = this;
        video->deliverFrame(picture->baseAddress(), picture->width(), picture->height(), ptrdiff_t(picture->bytesPerRow()));
        const std::function<void()> ready = [this] { texture_.dispatchTextureReady(); };
        if (player_)
            CTPlayer::runEntry(player_, ready);
        else
            ready();
    }
    bool bufferFullOnLikelyToKeepUp() const override { return kBufferFullOnLikelyToKeepUp; }
    // The poll waits for the texture to have drawn the picture it has.
    void beforeDraw() override { controller_.resumeDisplayLink(); }

    CTPlayer* player_;
    api::Texture3DObject& texture_;
    net::NativePlaybackEvents& events_;
    ServiceRoots roots_;
    CTVideoTextureController controller_;
    bool playing_ = false;
};

} // namespace

VideoPlane* nativeVideoPlane(net::NativePlayback& playback)
{
    return &static_cast<StageVideoPlayback&>(playback).host();
}

std::unique_ptr<net::NativePlayback> makeStageVideoPlayback(CTPlayer* player, api::StageVideoObject& video, net::NativePlaybackEvents& events)
{
    return std::make_unique<StageVideoPlayback>(player, video, events);
}

std::unique_ptr<net::NativePlayback> makeVideoTexturePlayback(CTPlayer* player, api::Texture3DObject& texture, net::NativePlaybackEvents& events)
{
    return std::make_unique<VideoTexturePlayback>(player, texture, events);
}

} // namespace platform
