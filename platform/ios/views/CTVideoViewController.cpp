#include "platform/ios/views/CTVideoViewController.h"

#include "platform/host/foundation/Timer.h"
#include "platform/ios/views/CTStageVideoView.h"
#include "platform/ios/views/CTVideoView.h"

namespace platform {

namespace {

constexpr const char* kVideoGravityResize = "AVLayerVideoGravityResize";

} // namespace

CTVideoViewController::~CTVideoViewController()
{
    cleanup();
}

CTVideoView* CTVideoViewController::getVideoView()
{
    return static_cast<CTVideoView*>(view());
}

void CTVideoViewController::initAndPlayMovie(const std::string& url, av::FileOpener opener)
{
    stop();
    m_avplayer.loadAsset(url, opener, [this](std::shared_ptr<av::URLAsset> asset) {
        std::shared_ptr<av::PlayerItem> item = PlayerItemObservation::itemFor(asset);
        if (m_stageView && item->asset() == asset) {
            for (const av::AssetTrack& track : asset->tracks()) {
                if (track.mediaType() == av::kMediaTypeVideo) {
                    m_stageView->setVideoSize(int32_t(track.info.naturalWidth), int32_t(track.info.naturalHeight));
                    break;
                }
            }
        }
        initializePlayer(std::move(item));
    });
}

void CTVideoViewController::initializePlayer(std::shared_ptr<av::PlayerItem> item)
{
    if (m_haveItem)
        return;
    m_playState = kPlaying;
    m_haveItem = true;
    m_avplayer.install(
        std::move(item), [this](const std::string& keyPath) { observeValueForKeyPath(keyPath); }, [this] { playerItemDidReachEnd(); });
    getVideoView()->setPlayer(m_avplayer.player());
    getVideoView()->layer().setVideoGravity(kVideoGravityResize);
}

void CTVideoViewController::playerStatusChange()
{
    av::PlayerItem* item = m_avplayer.item();
    if (!item)
        return;
    if (item->status() == av::PlayerItem::kStatusFailed) {
        if (m_stageView) {
            m_stageView->reportRenderState(false);
            m_stageView->sendStatus("NetStream.Play.Failed", "error");
        }
        stop();
        return;
    }
    if (item->status() != av::PlayerItem::kStatusReadyToPlay || m_playState != kPlaying)
        return;
    if (!m_bSentMetaData) {
        m_bSentMetaData = true;
        m_duration = item->duration();
        double width = 0, height = 0;
        m_bVideoTrack = PlayerItemObservation::videoSize(*item, width, height);
        if (m_stageView) {
            m_stageView->setVideoSize(int32_t(width), int32_t(height));
            m_stageView->reportVideoSize();
        }
    }
    if (m_bVideoTrack && !getVideoView()->layer().isReadyForDisplay()) {
        if (!m_timer) {
            // A pause while waiting holds the start back until playing is asked for again.
            m_timer = ns::Timer::scheduled(kReadyPollSeconds, true, [this](ns::Timer& timer) {
                if (!getVideoView()->layer().isReadyForDisplay() || m_playState != kPlaying)
                    return;
                timer.invalidate();
                m_timer.reset();
                startPlaying();
            });
            return;
        }
    }
    startPlaying();
}

void CTVideoViewController::startPlaying()
{
    const std::shared_ptr<av::Player>& player = m_avplayer.player();
    if (!player || player->rate() != 0)
        return;
    if (m_stageView)
        m_stageView->playStarted();
    m_avplayer.observeLikelyToKeepUp();
    player->play();
}

void CTVideoViewController::observeValueForKeyPath(const std::string& keyPath)
{
    if (keyPath == "status") {
        playerStatusChange();
        return;
    }
    const av::PlayerItem* item = m_avplayer.item();
    if (!item)
        return;
    bool resume = false;
    const char* status = PlayerItemObservation::bufferChange(keyPath, *item, m_stageView && m_stageView->bufferFullOnLikelyToKeepUp(), resume);
    // The buffer resumes only playback that started: before "NetStream.Play.Start" the player
    // stays still, so that the start is told once the first picture is ready.
    if (resume && m_playState == kPlaying && m_avplayer.observesLikelyToKeepUp() && m_avplayer.player()->rate() == 0)
        m_avplayer.player()->play();
    if (status && m_stageView)
        m_stageView->sendStatus(status, "status");
}

void CTVideoViewController::playerItemDidReachEnd()
{
    if (m_stageView)
        m_stageView->sendPlayStop();
    m_playState = kStopped;
}

void CTVideoViewController::pause(bool pause)
{
    const std::shared_ptr<av::Player>& player = m_avplayer.player();
    if (!player)
        return;
    m_playState = pause ? kPaused : kPlaying;
    if (pause)
        player->pause();
    else if (!m_timer)
        player->play();
    // Otherwise the wait for the first picture starts playing, and tells of it.
}

bool CTVideoViewController::seek(av::Time time)
{
    if (!m_avplayer.acceptsSeekTo(time))
        return false;
    m_avplayer.player()->seekToTime(time);
    if (m_playState != kPaused)
        m_avplayer.player()->play();
    return true;
}

float CTVideoViewController::getTime() const
{
    return m_avplayer.currentSeconds();
}

int64_t CTVideoViewController::getBytesTotal() const
{
    return m_avplayer.bytesTotal();
}

void CTVideoViewController::stop()
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    // A load still in flight installs nothing once stopped.
    m_avplayer.cancelLoad();
    if (m_avplayer.player() && m_haveItem) {
        m_haveItem = false;
        m_avplayer.player()->pause();
        m_avplayer.remove();
    }
    if (m_stageView)
        m_stageView->setVideoSize(0, 0);
    m_playState = kStopped;
    m_bSentMetaData = false;
    m_bVideoTrack = false;
}

void CTVideoViewController::cleanup()
{
    stop();
    if (getVideoView())
        getVideoView()->setPlayer(nullptr);
    m_avplayer.release();
}

} // namespace platform
