#pragma once

#include "platform/host/av/ByteSource.h"
#include "platform/host/av/Player.h"
#include "platform/host/av/Time.h"
#include "platform/host/uikit/ViewController.h"
#include "platform/ios/views/PlayerItemObservation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::ns {
class Timer;
}

namespace platform {

class CTStageVideoView;
class CTVideoView;

// The controller of a stage video's native view: it builds the item and the player, hears the
// item's changes and its end on the main loop, and reports them to its host.
class CTVideoViewController final : public ui::ViewController
{
public:
    enum PlayState : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };
    // The wait for the layer's first picture looks again this often.
    static constexpr double kReadyPollSeconds = 0.01;

    CTVideoViewController() = default;
    ~CTVideoViewController() override;
    CTVideoViewController(const CTVideoViewController&) = delete;
    CTVideoViewController& operator=(const CTVideoViewController&) = delete;

    void setStageView(CTStageVideoView* host) { m_stageView = host; }
    CTVideoView* getVideoView();
    // The opener reads the files of "file:" URLs.
    void initAndPlayMovie(const std::string& url, av::FileOpener opener);
    void initializePlayer(std::shared_ptr<av::PlayerItem> item);
    void playerStatusChange();
    void startPlaying();
    void playerItemDidReachEnd();
    void pause(bool pause);
    bool seek(av::Time time);
    float getTime() const;
    int64_t getBytesTotal() const;
    void stop();
    void cleanup();
    void observeValueForKeyPath(const std::string& keyPath);

    const std::shared_ptr<av::Player>& avplayer() const { return m_avplayer.player(); }
    av::Time duration() const { return m_duration; }
    PlayState playState() const { return m_playState; }
    bool waitingForFirstPicture() const { return m_timer != nullptr; }

private:
    // The player, kept after `stop` until the next item's replaces it, with the item's observations.
    PlayerItemObservation m_avplayer;
    av::Time m_duration;
    CTStageVideoView* m_stageView = nullptr;
    std::shared_ptr<ns::Timer> m_timer;
    PlayState m_playState = kStopped;
    bool m_haveItem = false;
    bool m_bSentMetaData = false;
    bool m_bVideoTrack = false;
};

} // namespace platform
