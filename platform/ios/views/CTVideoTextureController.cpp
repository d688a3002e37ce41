#include "platform/ios/views/CTVideoTextureController.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"
#include "platform/host/quartz/DisplayLink.h"
#include "platform/ios/shell/CTPlayer.h"

namespace platform {

CTVideoTextureController::~CTVideoTextureController()
{
    cleanup();
}

void CTVideoTextureController::sendNetStreamStatus(const char* code, const char* level)
{
    if (!m_textureVideo3DObj || !m_textureVideo3DObj->hasStream())
        return;
    VideoTextureClient& texture = *m_textureVideo3DObj;
    if (texture.player())
        CTPlayer::runEntry(texture.player(), [&] { texture.dispatchStatus(code, level); });
    else
        texture.dispatchStatus(code, level);
}

void CTVideoTextureController::initAndPlayMovie(const std::string& url, av::FileOpener opener)
{
    stop();
    m_avplayer.loadAsset(url, opener, [this](std::shared_ptr<av::URLAsset> asset) {
        // A close while the asset loaded leaves nothing to start.
        if (!m_startInitialization)
            return;
        m_displayLink = std::make_unique<ca::DisplayLink>([this](ca::DisplayLink& link) { displayLinkCallback(link); });
        m_displayLink->addToRunLoop(ns::RunLoop::current(), ns::RunLoop::kDefaultMode);
        m_displayLink->setPaused(true);
        std::shared_ptr<av::PlayerItem> item = PlayerItemObservation::itemFor(asset);
        m_avplayerItemVideoOutput = std::make_shared<av::PlayerItemVideoOutput>(av::kPixelFormatType_32BGRA);
        item->addOutput(m_avplayerItemVideoOutput);
        m_avplayerItemVideoOutput->requestNotificationOfMediaDataChangeWithAdvanceInterval(kMediaDataAdvanceSeconds);
        initializePlayer(std::move(item));
    });
}

void CTVideoTextureController::urlError()
{
    sendNetStreamStatus("NetStream.Play.Failed", "error");
    stop();
}

void CTVideoTextureController::initializePlayer(std::shared_ptr<av::PlayerItem> item)
{
    if (m_haveItem)
        return;
    m_playState = kPlaying;
    m_haveItem = true;
    m_avplayer.install(
        std::move(item), [this](const std::string& keyPath) { observeValueForKeyPath(keyPath); }, [this] { playerItemDidReachEnd(); });
}

void CTVideoTextureController::playerStatusChange()
{
    av::PlayerItem* item = m_avplayer.item();
    if (!item)
        return;
    if (item->status() == av::PlayerItem::kStatusFailed) {
        sendNetStreamStatus("NetStream.Play.Failed", "error");
        stop();
        return;
    }
    if (item->status() != av::PlayerItem::kStatusReadyToPlay || m_playState != kPlaying)
        return;
    if (!m_bSentMetaData) {
        m_bSentMetaData = true;
        m_duration = item->duration();
        m_bVideoTrack = PlayerItemObservation::videoSize(*item, m_width, m_height);
        if (m_textureVideo3DObj && m_textureVideo3DObj->hasStream())
            m_textureVideo3DObj->setNativeVideoSize(int32_t(m_width), int32_t(m_height));
    }
    startPlaying();
}

void CTVideoTextureController::startPlaying()
{
    const std::shared_ptr<av::Player>& player = m_avplayer.player();
    if (!player || player->rate() != 0)
        return;
    m_avplayer.observeLikelyToKeepUp();
    player->play();
    setDisplayLinkPaused(false);
    if (m_textureVideo3DObj && m_textureVideo3DObj->hasStream())
        m_textureVideo3DObj->markVideoTextureStarted();
    sendNetStreamStatus("NetStream.Play.Start", "status");
    m_isTexValid = true;
}

void CTVideoTextureController::observeValueForKeyPath(const std::string& keyPath)
{
    if (keyPath == "status") {
        playerStatusChange();
        return;
    }
    const av::PlayerItem* item = m_avplayer.item();
    if (!item)
        return;
    bool resume = false;
    const char* status = PlayerItemObservation::bufferChange(
        keyPath, *item, m_textureVideo3DObj && m_textureVideo3DObj->bufferFullOnLikelyToKeepUp(), resume);
    if (resume && m_playState == kPlaying && m_avplayer.player()->rate() == 0) {
        m_avplayer.player()->play();
        setDisplayLinkPaused(false);
    }
    if (status && m_textureVideo3DObj)
        sendNetStreamStatus(status, "status");
}

void CTVideoTextureController::displayLinkCallback(ca::DisplayLink& link)
{
    if (!m_avplayerItemVideoOutput)
        return;
    // The picture for the moment the next refresh shows.
    const av::Time itemTime = m_avplayerItemVideoOutput->itemTimeForHostTime(link.timestamp() + link.duration());
    if (!m_avplayerItemVideoOutput->hasNewPixelBufferForItemTime(itemTime)) {
        m_isTexValid = false;
        return;
    }
    m_pixels = m_avplayerItemVideoOutput->copyPixelBufferForItemTime(itemTime, nullptr);
    m_isTexValid = true;
    if (m_textureVideo3DObj && m_textureVideo3DObj->hasStream())
        m_textureVideo3DObj->markVideoTextureFrameReady();
    link.setPaused(true);
}

av::PixelBuffer* CTVideoTextureController::getPixelBufferRef()
{
    if (!m_pixels)
        m_isTexValid = false;
    return m_pixels.get();
}

void CTVideoTextureController::setDisplayLinkPaused(bool paused)
{
    if (m_displayLink)
        m_displayLink->setPaused(paused);
}

void CTVideoTextureController::resumeDisplayLink()
{
    setDisplayLinkPaused(false);
}

void CTVideoTextureController::pause(bool pause)
{
    const std::shared_ptr<av::Player>& player = m_avplayer.player();
    if (!player)
        return;
    m_playState = pause ? kPaused : kPlaying;
    if (pause)
        player->pause();
    else
        player->play();
    setDisplayLinkPaused(pause);
}

bool CTVideoTextureController::seek(av::Time time)
{
    if (!m_avplayer.acceptsSeekTo(time)) {
        sendNetStreamStatus("NetStream.Seek.InvalidTime", "error");
        return false;
    }
    m_avplayer.player()->seekToTime(time);
    if (m_playState != kPaused) {
        m_avplayer.player()->play();
        setDisplayLinkPaused(false);
    }
    sendNetStreamStatus("NetStream.Seek.Notify", "status");
    return true;
}

float CTVideoTextureController::getTime() const
{
    return m_avplayer.currentSeconds();
}

int64_t CTVideoTextureController::getBytesTotal() const
{
    return m_avplayer.bytesTotal();
}

void CTVideoTextureController::playerItemDidReachEnd()
{
    setDisplayLinkPaused(true);
    playComplete();
}

void CTVideoTextureController::playComplete()
{
    std::lock_guard hold(completion_);
    sendNetStreamStatus("NetStream.Play.Stop", "status");
    if (m_playState != kPlaying && m_playState != kPaused)
        return;
    if (av::PlayerItem* item = m_avplayer.item())
        for (av::PlayerItemTrack& track : item->tracks())
            if (track.assetTrack.hasMediaCharacteristic(av::kMediaCharacteristicVisual))
                track.enabled = false;
    m_playState = kStopped;
}

void CTVideoTextureController::stop()
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (m_avplayer.player() && m_haveItem) {
        m_haveItem = false;
        m_avplayer.player()->pause();
        m_avplayer.remove();
        if (m_displayLink) {
            m_displayLink->setPaused(true);
            m_displayLink->invalidate();
            m_displayLink.reset();
        }
    }
    m_playState = kStopped;
    m_bSentMetaData = false;
    m_bVideoTrack = false;
}

void CTVideoTextureController::cleanup()
{
    stop();
    m_avplayer.cancelLoad();
    m_avplayer.release();
    m_avplayerItemVideoOutput.reset();
    m_pixels.reset();
}

} // namespace platform
