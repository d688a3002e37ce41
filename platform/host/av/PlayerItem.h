#pragma once

#include "platform/host/av/PixelBuffer.h"
#include "platform/host/av/Playback.h"
#include "platform/host/av/Time.h"
#include "platform/host/av/URLAsset.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::av {

class PlayerItem;

// A track of an item: its asset track, and whether it plays.
struct PlayerItemTrack
{
    AssetTrack assetTrack;
    bool enabled = true;
};

// Pulls the item's pictures as BGRA pixel buffers (AVPlayerItemVideoOutput), by item time; an
// output asking for another pixel format gets none.
class PlayerItemVideoOutput
{
public:
    explicit PlayerItemVideoOutput(uint32_t pixelFormatType = kPixelFormatType_32BGRA) : pixelFormat_(pixelFormatType) {}

    // Host time in seconds of the host clock's media time.
    Time itemTimeForHostTime(double hostTimeSeconds) const;
    // A picture is due at the time that differs from the last one copied.
    bool hasNewPixelBufferForItemTime(Time itemTime) const;
    // The picture due (a new reference), or null; displayTime receives its time when given.
    PixelBufferRef copyPixelBufferForItemTime(Time itemTime, Time* itemTimeForDisplay);
    void requestNotificationOfMediaDataChangeWithAdvanceInterval(double seconds) { advanceInterval_ = seconds; }

private:
    friend class PlayerItem;
    std::weak_ptr<PlayerItem> item_;
    uint32_t pixelFormat_;
    double advanceInterval_ = 0;
    double lastTime_ = -1;
};

// An item of a player (AVPlayerItem): its status and buffer flags change on the main run loop,
// where observers of their key paths ("status", "playbackBufferEmpty", "playbackBufferFull",
// "playbackLikelyToKeepUp") are called; its end posts the did-play-to-end notification there.
class PlayerItem : public std::enable_shared_from_this<PlayerItem>
{
public:
    enum Status : int32_t { kStatusUnknown = 0, kStatusReadyToPlay = 1, kStatusFailed = 2 };
    static constexpr const char* kDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
    using Observer = std::function<void(const std::string& keyPath)>;

    static std::shared_ptr<PlayerItem> playerItemWithURL(std::string url, FileOpener opener = {});
    static std::shared_ptr<PlayerItem> playerItemWithAsset(std::shared_ptr<URLAsset> asset);
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    Status status() const { return status_; }
    bool isPlaybackBufferEmpty() const { return flags_.empty; }
    bool isPlaybackBufferFull() const { return flags_.full; }
    bool isPlaybackLikelyToKeepUp() const { return flags_.likelyToKeepUp; }
    Time duration() const;
    const std::shared_ptr<URLAsset>& asset() const { return asset_; }
    std::vector<PlayerItemTrack>& tracks() { return tracks_; }
    void addOutput(const std::shared_ptr<PlayerItemVideoOutput>& output);

    uint64_t addObserver(const std::string& keyPath, Observer observer);
    void removeObserver(uint64_t observer);

    // For the player and its layer.
    Playback& playback() { return *playback_; }
    bool hasFirstPicture() const { return firstPicture_; }
    bool videoEnabled() const;

private:
    explicit PlayerItem(std::shared_ptr<URLAsset> asset);
    void begin();
    // On the main loop.
    void changed(Playback::Change change);
    void notifyObservers(const std::string& keyPath);

    std::shared_ptr<URLAsset> asset_;
    std::unique_ptr<Playback> playback_;
    Status status_ = kStatusUnknown;
    Playback::BufferFlags flags_;
    bool firstPicture_ = false;
    std::vector<PlayerItemTrack> tracks_;
    std::vector<std::shared_ptr<PlayerItemVideoOutput>> outputs_;
    std::map<uint64_t, std::pair<std::string, Observer>> observers_;
    uint64_t nextObserver_ = 1;
};

} // namespace platform::av
