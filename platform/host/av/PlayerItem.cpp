#include "platform/host/av/PlayerItem.h"

#include "platform/host/av/Player.h"
#include "platform/host/core/Clock.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"

#include <cmath>

namespace platform::av {

Time PlayerItemVideoOutput::itemTimeForHostTime(double hostTimeSeconds) const
{
    const std::shared_ptr<PlayerItem> item = item_.lock();
    if (!item || hostTimeSeconds < 0)
        return {};
    const double seconds = item->playback().timeAtHost(uint64_t(std::llround(hostTimeSeconds * 1e9)));
    return Time::makeWithSeconds(seconds, 90000);
}

bool PlayerItemVideoOutput::hasNewPixelBufferForItemTime(Time itemTime) const
{
    const std::shared_ptr<PlayerItem> item = item_.lock();
    if (!item || pixelFormat_ != kPixelFormatType_32BGRA || !itemTime.isValid() || !item->videoEnabled())
        return false;
    const Playback::Due due = item->playback().pictureAt(itemTime.seconds());
    return due.buffer && due.time != lastTime_;
}

PixelBufferRef PlayerItemVideoOutput::copyPixelBufferForItemTime(Time itemTime, Time* itemTimeForDisplay)
{
    const std::shared_ptr<PlayerItem> item = item_.lock();
    if (!item || pixelFormat_ != kPixelFormatType_32BGRA || !itemTime.isValid() || !item->videoEnabled())
        return nullptr;
    Playback::Due due = item->playback().pictureAt(itemTime.seconds());
    if (!due.buffer)
        return nullptr;
    lastTime_ = due.time;
    if (itemTimeForDisplay)
        *itemTimeForDisplay = Time::makeWithSeconds(due.time, 90000);
    return std::move(due.buffer);
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(std::string url, FileOpener opener)
{
    return playerItemWithAsset(URLAsset::URLAssetWithURL(std::move(url), std::move(opener)));
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(std::shared_ptr<URLAsset> asset)
{
    std::shared_ptr<PlayerItem> item(new PlayerItem(std::move(asset)));
    item->begin();
    return item;
}

PlayerItem::PlayerItem(std::shared_ptr<URLAsset> asset) : asset_(std::move(asset)) {}

PlayerItem::~PlayerItem()
{
    playback_.reset();
}

void PlayerItem::begin()
{
    std::weak_ptr<PlayerItem> self = weak_from_this();
    playback_ = std::make_unique<Playback>(asset_->url(), asset_->opener(), [self](Playback::Change change) {
        ns::RunLoop::main().perform([self, change] {
            if (const std::shared_ptr<PlayerItem> item = self.lock())
                item->changed(change);
        });
    });
    playback_->start();
}

Time PlayerItem::duration() const
{
    if (status_ != kStatusReadyToPlay)
        return {};
    const double seconds = playback_->info().duration;
    return seconds > 0 ? Time::makeWithSeconds(seconds, 600) : Time::zero();
}

void PlayerItem::addOutput(const std::shared_ptr<PlayerItemVideoOutput>& output)
{
    output->item_ = weak_from_this();
    outputs_.push_back(output);
}

bool PlayerItem::videoEnabled() const
{
    for (const PlayerItemTrack& track : tracks_)
        if (track.enabled && track.assetTrack.hasMediaCharacteristic(kMediaCharacteristicVisual))
            return true;
    return false;
}

uint64_t PlayerItem::addObserver(const std::string& keyPath, Observer observer)
{
    observers_[nextObserver_] = {keyPath, std::move(observer)};
    return nextObserver_++;
}

void PlayerItem::removeObserver(uint64_t observer)
{
    observers_.erase(observer);
}

void PlayerItem::notifyObservers(const std::string& keyPath)
{
    std::vector<uint64_t> ids;
    for (const auto& [id, entry] : observers_)
        if (entry.first == keyPath)
            ids.push_back(id);
    // Observers may remove themselves or others while being told.
    for (uint64_t id : ids) {
        const auto found = observers_.find(id);
        if (found != observers_.end()) {
            Observer observer = found->second.second;
            observer(keyPath);
        }
    }
}

void PlayerItem::changed(Playback::Change change)
{
    const std::shared_ptr<PlayerItem> keep = shared_from_this();
    switch (change) {
    case Playback::Change::opened: {
        const MediaInfo info = playback_->info();
        if (asset_->statusOfValueForKey("tracks") != URLAsset::kLoaded)
            asset_->adoptInfo(info);
        tracks_.clear();
        for (const TrackInfo& track : info.tracks)
            tracks_.push_back({{track}, true});
        status_ = kStatusReadyToPlay;
        notifyObservers("status");
        break;
    }
    case Playback::Change::failed:
        if (status_ == kStatusFailed)
            break;
        status_ = kStatusFailed;
        notifyObservers("status");
        break;
    case Playback::Change::bufferFlags: {
        const Playback::BufferFlags flags = playback_->bufferFlags();
        const Playback::BufferFlags before = flags_;
        flags_ = flags;
        if (flags.empty != before.empty)
            notifyObservers("playbackBufferEmpty");
        if (flags.full != before.full)
            notifyObservers("playbackBufferFull");
        if (flags.likelyToKeepUp != before.likelyToKeepUp)
            notifyObservers("playbackLikelyToKeepUp");
        break;
    }
    case Playback::Change::firstPicture:
        firstPicture_ = true;
        break;
    case Playback::Change::end:
        ns::NotificationCenter::defaultCenter().post({kDidPlayToEndTimeNotification, this, {}});
        break;
    }
}

std::shared_ptr<Player> Player::playerWithPlayerItem(std::shared_ptr<PlayerItem> item)
{
    return std::shared_ptr<Player>(new Player(std::move(item)));
}

void Player::setRate(float rate)
{
    if (item_)
        item_->playback().setRate(rate);
}

void Player::seekToTime(Time time)
{
    if (item_ && time.isValid())
        item_->playback().seek(time.seconds());
}

Time Player::currentTime() const
{
    if (!item_)
        return Time::zero();
    return Time::makeWithSeconds(item_->playback().currentTime(), 90000);
}

bool PlayerLayer::isReadyForDisplay() const
{
    return player_ && player_->currentItem() && player_->currentItem()->hasFirstPicture();
}

PixelBufferRef PlayerLayer::pictureDueNow() const
{
    PlayerItem* item = player_ ? player_->currentItem() : nullptr;
    if (!item || !item->videoEnabled())
        return nullptr;
    return item->playback().pictureAt(item->playback().currentTime()).buffer;
}

} // namespace platform::av
