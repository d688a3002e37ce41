#pragma once

#include "platform/host/av/ByteSource.h"
#include "platform/host/av/PixelBuffer.h"
#include "platform/host/cg/AffineTransform.h"
#include "platform/ios/shell/VideoPlane.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace display {
class DisplayList;
}

namespace platform {

class CTStageViewController;
class CTVideoView;
class CTVideoViewController;

namespace coreplayer {
class View;
}

// The application's folder (app:/) and its storage folder (app-storage:/).
class ApplicationRoots
{
public:
    virtual ~ApplicationRoots() = default;
    virtual std::string applicationDirectory() const = 0;
    virtual std::string applicationStorageDirectory() const = 0;
};

// What a stage-video host reaches in the player: the script StageVideo it serves (held weakly)
// and the stream engine attached to it. The host calls these under the player entry protocol.
class StageVideoClient : public ApplicationRoots
{
public:
    // Render states of "renderState" events, as the StageVideo dispatches them.
    enum RenderState : int32_t { kUnavailable = 0, kSoftware = 1, kAccelerated = 2 };
    static constexpr int32_t kColorSpaceUnknown = 5;

    virtual ~StageVideoClient() = default;
    // False once the StageVideo was collected: nothing more reaches the player.
    virtual bool stageVideoAlive() const = 0;
    // False while no stream engine is attached to the StageVideo.
    virtual bool hasStream() const = 0;
    // NetStreamCore::dispatchStatus: a NetStatusEvent {code, level} at the script NetStream.
    virtual void dispatchStatus(const char* code, const char* level) = 0;
    // The client's onPlayStatus notice and the "mediaTypeData" event.
    virtual void sendPlayStatusData() = 0;
    virtual void setNativeVideoSize(int32_t width, int32_t height) = 0;
    // The running content's format version.
    virtual int32_t contentVersion() const = 0;
    // StageVideoObject::dispatchRenderState; codec null for none.
    virtual void dispatchRenderState(int32_t state, int32_t colorSpace, const char* codec) = 0;
    // The StageVideo's visible state (its native state flag).
    virtual void setNativeVisible(bool visible) = 0;
    virtual bool isRootFromVendorDomain() const = 0;
    // The switch of the compatibility record in force in the application's VM core.
    virtual bool bufferFullOnLikelyToKeepUp() const = 0;
};

// The native file path of an "app:/" or "app-storage:/" URL (prefix in any case), resolved inside
// its root: escapes decoded, and a path that climbs out of the root or names no file gives none.
// Other URLs give none either; isApplicationUrl tells which URLs these are.
bool isApplicationUrl(const std::string& url);
bool resolveApplicationUrl(const std::string& url, const ApplicationRoots& roots, std::string& path);
// What NSURL's initWithString: accepts: valid UTF-8 forming a well-formed URL.
bool isAcceptedUrlText(const std::string& url);
// The URL the platform player is given for a URL script played: an application URL as the file
// URL of its resolved path, else the text when it is accepted; empty when neither.
std::string platformPlayerUrl(const std::string& url, const ApplicationRoots& roots);
// Local files for the platform player, read through the runtime's file door.
av::FileOpener platformFileOpener();

// A video plane of the player's View shown by the platform media player in a native view under
// the stage view: it resolves the URL, places the view from the plane's rectangles and carries
// every status back into the player.
class CTStageVideoView final : public VideoPlane
{
public:
    static constexpr const char* kCodecInfoStageVideo = "iOS,H264,,,StageVideo";
    static constexpr const char* kCodecInfoView = "iOS,StageVideoView";

    // Null when the native objects cannot be made. The client outlives the host.
    static std::unique_ptr<CTStageVideoView> create(coreplayer::View* view, StageVideoClient* client);
    ~CTStageVideoView() override;
    CTStageVideoView(const CTStageVideoView&) = delete;
    CTStageVideoView& operator=(const CTStageVideoView&) = delete;

    // Puts the video view under the stage view of the controller's view, below every subview.
    void attachToDisplay(display::DisplayList* list, CTStageViewController* stageController);
    void play(const std::string& url);
    void stop();
    void pause(bool pause);
    bool seek(int32_t milliseconds);
    float getTime() const;
    int64_t getBytesTotal() const;
    float getDuration() const;

    int32_t videoWidth() const { return videoWidth_; }
    int32_t videoHeight() const { return videoHeight_; }
    // Always true; a change while started asks the View for a full redraw.
    bool setVideoSize(int32_t width, int32_t height);
    // The layer's picture due now, in the video view's frame, while the view shows.
    bool readShownPicture(const std::function<void(const ShownPicture&)>& use) const override;
    void updateLayout();
    // Null once the View went.
    coreplayer::View* view() const { return view_ ? *view_ : nullptr; }
    bool started() const { return started_; }
    CTVideoView* videoView() const { return videoView_.get(); }
    CTVideoViewController* controller() const { return controller_.get(); }

    // The frame of the video view in points for the plane's rectangles: each scale factor
    // dest / (screen scale x source), 0 for a zero source extent; ty is the view's vertical
    // translation.
    static cg::Rect layoutFrame(const Rect& source, const Rect& dest, double screenScale, double ty, int32_t videoWidth,
                                int32_t videoHeight);

    // --- the controller's calls into the player ---
    void sendStatus(const char* code, const char* level);
    void sendPlayStop();
    void playStarted();
    void reportVideoSize();
    void reportRenderState(bool available);
    bool bufferFullOnLikelyToKeepUp() const;
    void setVisible(bool visible);

private:
    CTStageVideoView(coreplayer::View* view, StageVideoClient* client);
    // Under the player entry protocol of the view's player; dropped when it may not be entered
    // or the StageVideo is gone.
    void enter(const std::function<void()>& work) const;
    CTStageViewController* stageController() const { return stageController_ ? *stageController_ : nullptr; }

    VideoPlaneOwner* owner() const override;
    void apply() override { updateLayout(); }
    void* createBuffer(int32_t, int32_t) override { return nullptr; }
    void updateBuffer(void*, int32_t, int32_t) override {}
    void destroyBuffer(void*) override {}

    // The View and the stage controller may go first (as the player closes): each is reached
    // through the token it clears as it goes.
    std::shared_ptr<coreplayer::View*> view_;
    StageVideoClient* client_;
    std::unique_ptr<CTVideoView> videoView_;
    std::unique_ptr<CTVideoViewController> controller_;
    std::shared_ptr<CTStageViewController*> stageController_;
    display::DisplayList* displayList_ = nullptr;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
    bool started_ = false;
    // The picture last handed out, held so that its serial names it alone.
    mutable av::PixelBufferRef shownPicture_;
    mutable uint64_t shownSerial_ = 0;
};

} // namespace platform
