#include "platform/ios/views/PlayerItemObservation.h"

#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"

#include <strings.h>

namespace platform {

namespace {

constexpr const char* kObservedKeyPaths[3] = {"status", "playbackBufferFull", "playbackBufferEmpty"};

} // namespace

bool isPlaylistUrl(const std::string& url)
{
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && strcasecmp(path.c_str() + dot + 1, "m3u8") == 0;
}

void PlayerItemObservation::loadAsset(const std::string& url, const av::FileOpener& opener,
                                      std::function<void(std::shared_ptr<av::URLAsset>)> loaded)
{
    std::shared_ptr<av::URLAsset> asset = av::URLAsset::URLAssetWithURL(url, opener);
    loading_ = asset;
    std::weak_ptr<bool> alive = alive_;
    av::URLAsset* pending = asset.get();
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [this, alive, pending, loaded = std::move(loaded)] {
        ns::RunLoop::main().perform([this, alive, pending, loaded] {
            if (alive.expired() || loading_.get() != pending)
                return;
            loaded(std::move(loading_));
        });
    });
}

std::shared_ptr<av::PlayerItem> PlayerItemObservation::itemFor(const std::shared_ptr<av::URLAsset>& asset)
{
    if (asset->statusOfValueForKey("tracks") != av::URLAsset::kLoaded || isPlaylistUrl(asset->url()))
        return av::PlayerItem::playerItemWithURL(asset->url(), asset->opener());
    return av::PlayerItem::playerItemWithAsset(asset);
}

void PlayerItemObservation::install(std::shared_ptr<av::PlayerItem> item, Changed changed, std::function<void()> ended)
{
    remove();
    item_ = std::move(item);
    changed_ = std::move(changed);
    for (size_t i = 0; i < 3; ++i)
        observers_[i] = item_->addObserver(kObservedKeyPaths[i], changed_);
    endObserver_ = ns::NotificationCenter::defaultCenter().addObserver(av::PlayerItem::kDidPlayToEndTimeNotification, item_.get(),
                                                                      [ended = std::move(ended)](const ns::Notification&) { ended(); });
    player_ = av::Player::playerWithPlayerItem(item_);
}

void PlayerItemObservation::observeLikelyToKeepUp()
{
    if (!item_ || likelyObserver_)
        return;
    likelyObserver_ = item_->addObserver("playbackLikelyToKeepUp", changed_);
    // An item that became likely to keep up before the watch began tells no change: its state is
    // told once now, or the buffer's fullness that hangs on it never comes.
    if (item_->isPlaybackLikelyToKeepUp())
        changed_("playbackLikelyToKeepUp");
}

void PlayerItemObservation::remove()
{
    if (!item_)
        return;
    for (uint64_t& observer : observers_) {
        item_->removeObserver(observer);
        observer = 0;
    }
    if (likelyObserver_)
        item_->removeObserver(likelyObserver_);
    likelyObserver_ = 0;
    if (endObserver_)
        ns::NotificationCenter::defaultCenter().removeObserver(endObserver_);
    endObserver_ = 0;
}

void PlayerItemObservation::release()
{
    remove();
    player_.reset();
    item_.reset();
}

float PlayerItemObservation::currentSeconds() const
{
    return item() ? float(player_->currentTime().seconds()) : 0;
}

int64_t PlayerItemObservation::bytesTotal() const
{
    av::PlayerItem* current = item();
    if (!current || !current->asset())
        return 0;
    int64_t total = 0;
    for (const av::AssetTrack& track : current->asset()->tracks())
        total += track.info.totalSampleDataLength;
    return total;
}

bool PlayerItemObservation::acceptsSeekTo(av::Time time) const
{
    if (!player_)
        return false;
    av::PlayerItem* current = item();
    const av::Time duration = current && current->duration().isValid() ? current->duration() : av::Time::zero();
    return av::Time::compare(duration, time) == 1;
}

const char* PlayerItemObservation::bufferChange(const std::string& keyPath, const av::PlayerItem& item, bool fullOnLikelyToKeepUp,
                                                bool& resume)
{
    resume = false;
    if (keyPath == "playbackBufferFull" && item.isPlaybackBufferFull()) {
        resume = true;
        return fullOnLikelyToKeepUp ? nullptr : "NetStream.Buffer.Full";
    }
    if (keyPath == "playbackLikelyToKeepUp" && item.isPlaybackLikelyToKeepUp()) {
        resume = true;
        return fullOnLikelyToKeepUp ? "NetStream.Buffer.Full" : nullptr;
    }
    if (keyPath == "playbackBufferEmpty" && item.isPlaybackBufferEmpty())
        return "NetStream.Buffer.Empty";
    return nullptr;
}

bool PlayerItemObservation::videoSize(av::PlayerItem& item, double& width, double& height)
{
    bool video = false;
    for (const av::PlayerItemTrack& track : item.tracks()) {
        const std::string& type = track.assetTrack.mediaType();
        if (type == av::kMediaTypeText || type != av::kMediaTypeVideo)
            continue;
        video = true;
        if (width == 0)
            width = track.assetTrack.info.naturalWidth;
        if (height == 0)
            height = track.assetTrack.info.naturalHeight;
    }
    return video;
}

} // namespace platform
