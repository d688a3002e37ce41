#pragma once

#include "platform/host/av/ByteSource.h"
#include "platform/host/av/Player.h"
#include "platform/host/av/Time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The URL's path (before any '?' or '#') has the extension "m3u8", in any case.
bool isPlaylistUrl(const std::string& url);

// What both platform-player controllers keep of their item: the player made for it, the key
// paths and the end notice they hear, and the answers they give about it.
class PlayerItemObservation
{
public:
    using Changed = std::function<void(const std::string& keyPath)>;

    PlayerItemObservation() = default;
    ~PlayerItemObservation() { remove(); }
    PlayerItemObservation(const PlayerItemObservation&) = delete;
    PlayerItemObservation& operator=(const PlayerItemObservation&) = delete;

    // Loads the asset's tracks for the URL; `loaded` runs on the main loop unless another load or
    // `cancelLoad` came first, or this object went.
    void loadAsset(const std::string& url, const av::FileOpener& opener, std::function<void(std::shared_ptr<av::URLAsset>)> loaded);
    void cancelLoad() { loading_.reset(); }
    // The item for a loaded asset: of the asset when its tracks loaded, else (and for playlists)
    // of its URL.
    static std::shared_ptr<av::PlayerItem> itemFor(const std::shared_ptr<av::URLAsset>& asset);

    // Observes "status", "playbackBufferFull" and "playbackBufferEmpty" and the end notice, and
    // makes the item's player, which replaces the one before.
    void install(std::shared_ptr<av::PlayerItem> item, Changed changed, std::function<void()> ended);
    // "playbackLikelyToKeepUp" joins once per item.
    void observeLikelyToKeepUp();
    bool observesLikelyToKeepUp() const { return likelyObserver_ != 0; }
    // Every observation ends; the player stays.
    void remove();
    void release();

    const std::shared_ptr<av::Player>& player() const { return player_; }
    av::PlayerItem* item() const { return player_ ? player_->currentItem() : nullptr; }
    // The player's time in seconds; 0 without an item.
    float currentSeconds() const;
    // The sample bytes of the item asset's tracks.
    int64_t bytesTotal() const;
    // A seek goes to a time before the item's duration (zero when it has none).
    bool acceptsSeekTo(av::Time time) const;
    // What a buffer key path's change means: whether playback resumes (a full or keeping-up
    // buffer), and the status it sends ("NetStream.Buffer.Full" after the one that the
    // compatibility switch names, "NetStream.Buffer.Empty"), or null.
    static const char* bufferChange(const std::string& keyPath, const av::PlayerItem& item, bool fullOnLikelyToKeepUp, bool& resume);
    // The natural size of the first video track with a non-zero value, for each side; whether
    // there is one.
    static bool videoSize(av::PlayerItem& item, double& width, double& height);

private:
    std::shared_ptr<av::URLAsset> loading_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<av::PlayerItem> item_;
    std::shared_ptr<av::Player> player_;
    Changed changed_;
    uint64_t observers_[3] = {0, 0, 0};
    uint64_t likelyObserver_ = 0;
    uint64_t endObserver_ = 0;
};

} // namespace platform
