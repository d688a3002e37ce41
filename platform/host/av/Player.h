#pragma once

#include "platform/host/av/PixelBuffer.h"
#include "platform/host/av/PlayerItem.h"
#include "platform/host/av/Time.h"

#include <memory>
#include <string>

namespace platform::av {

// A player of one item (AVPlayer): rate 0 stands still, rate 1 plays; at the item's end it pauses.
class Player
{
public:
    static std::shared_ptr<Player> playerWithPlayerItem(std::shared_ptr<PlayerItem> item);

    PlayerItem* currentItem() const { return item_.get(); }
    float rate() const { return item_ ? item_->playback().rate() : 0; }
    void setRate(float rate);
    void play() { setRate(1); }
    void pause() { setRate(0); }
    void seekToTime(Time time);
    Time currentTime() const;

private:
    explicit Player(std::shared_ptr<PlayerItem> item) : item_(std::move(item)) {}
    std::shared_ptr<PlayerItem> item_;
};

// The layer that shows a player's pictures (AVPlayerLayer): ready for display once the first
// picture of the item is decoded; the compositor draws the picture due now.
class PlayerLayer
{
public:
    static constexpr const char* kVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";

    const std::shared_ptr<Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }
    const std::string& videoGravity() const { return gravity_; }
    void setVideoGravity(std::string gravity) { gravity_ = std::move(gravity); }
    bool isReadyForDisplay() const;
    // Null while none is known.
    PixelBufferRef pictureDueNow() const;

private:
    std::shared_ptr<Player> player_;
    std::string gravity_ = kVideoGravityResizeAspect;
};

} // namespace platform::av
