#pragma once

#include "platform/host/av/ByteSource.h"
#include "platform/host/av/PixelBuffer.h"
#include "platform/host/av/Player.h"
#include "platform/host/av/Time.h"
#include "platform/ios/views/PlayerItemObservation.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform::ca {
class DisplayLink;
}
namespace platform::ns {
class Timer;
}

namespace platform {

class CTPlayer;

// What a video-texture controller reaches in the player: the script video texture it feeds and
// the stream engine that texture is attached to.
class VideoTextureClient
{
public:
    virtual ~VideoTextureClient() = default;
    // The player whose entry protocol status calls run under; null runs them directly.
    virtual CTPlayer* player() const = 0;
    // False while the texture has no stream engine.
    virtual bool hasStream() const = 0;
    virtual void dispatchStatus(const char* code, const char* level) = 0;
    virtual void setNativeVideoSize(int32_t width, int32_t height) = 0;
    // Flags of the engine's texture target; no entry protocol needed.
    virtual void markVideoTextureStarted() = 0;
    virtual void markVideoTextureFrameReady() = 0;
    virtual bool bufferFullOnLikelyToKeepUp() const = 0;
};

// Plays a URL with the platform media player and hands its pictures to a Stage3D video texture
// as BGRA pixel buffers: a display link polls the item's video output once per refresh and
// pauses after each new picture until the texture took it.
class CTVideoTextureController
{
public:
    enum PlayState : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };
    static constexpr double kMediaDataAdvanceSeconds = 0.1;

    CTVideoTextureController() = default;
    ~CTVideoTextureController();
    CTVideoTextureController(const CTVideoTextureController&) = delete;
    CTVideoTextureController& operator=(const CTVideoTextureController&) = delete;

    void setVideoTexture(VideoTextureClient* texture) { m_textureVideo3DObj = texture; }
    void initAndPlayMovie(const std::string& url, av::FileOpener opener);
    void urlError();
    void pause(bool pause);
    bool seek(av::Time time);
    float getTime() const;
    int64_t getBytesTotal() const;
    float getVideoDuration() const { return float(m_duration.seconds()); }
    double getWidth() const { return m_width; }
    double getHeight() const { return m_height; }
    bool isTexValid() const { return m_isTexValid; }
    // The last picture copied (the controller keeps its reference), or null.
    av::PixelBuffer* getPixelBufferRef();
    void resumeDisplayLink();
    void setStartInitialization(bool start) { m_startInitialization = start; }
    void stop();
    void playComplete();
    void cleanup();
    void sendNetStreamStatus(const char* code, const char* level);
    void displayLinkCallback(ca::DisplayLink& link);
    void outputMediaDataWillChange() { resumeDisplayLink(); }

    void initializePlayer(std::shared_ptr<av::PlayerItem> item);
    void playerStatusChange();
    void startPlaying();
    void playerItemDidReachEnd();
    void observeValueForKeyPath(const std::string& keyPath);

    const std::shared_ptr<av::Player>& avplayer() const { return m_avplayer.player(); }
    ca::DisplayLink* displayLink() const { return m_displayLink.get(); }
    PlayState playState() const { return m_playState; }

private:
    void setDisplayLinkPaused(bool paused);

    PlayerItemObservation m_avplayer;
    std::shared_ptr<av::PlayerItemVideoOutput> m_avplayerItemVideoOutput;
    av::Time m_duration;
    VideoTextureClient* m_textureVideo3DObj = nullptr;
    av::PixelBufferRef m_pixels;
    std::shared_ptr<ns::Timer> m_timer;
    PlayState m_playState = kStopped;
    bool m_haveItem = false;
    bool m_bSentMetaData = false;
    bool m_bVideoTrack = false;
    double m_height = 0;
    double m_width = 0;
    bool m_isTexValid = false;
    std::unique_ptr<ca::DisplayLink> m_displayLink;
    bool m_startInitialization = true;
    std::mutex completion_;
};

} // namespace platform
