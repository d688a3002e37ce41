#pragma once

#include "platform/host/av/ByteSource.h"
#include "platform/host/av/MediaReader.h"
#include "platform/host/av/Time.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::av {

// The visual media characteristic of tracks.
inline constexpr const char* kMediaCharacteristicVisual = "AVMediaCharacteristicVisual";

// A track of an asset: media type, natural size and the bytes of its samples.
struct AssetTrack
{
    TrackInfo info;
    const std::string& mediaType() const { return info.mediaType; }
    bool hasMediaCharacteristic(const std::string& characteristic) const;
};

// An asset of a URL (AVURLAsset). Its keys load on a loader thread of its own, which opens the
// resource as the player would; the completion runs on that thread.
class URLAsset
{
public:
    enum KeyValueStatus : int32_t { kUnknown = 0, kLoading = 1, kLoaded = 2, kFailed = 3, kCancelled = 4 };

    static std::shared_ptr<URLAsset> URLAssetWithURL(std::string url, FileOpener opener = {});
    ~URLAsset();
    URLAsset(const URLAsset&) = delete;
    URLAsset& operator=(const URLAsset&) = delete;

    const std::string& url() const { return url_; }
    const FileOpener& opener() const { return opener_; }
    // Only "tracks" and "duration" are known keys; the completion runs once both are settled.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    KeyValueStatus statusOfValueForKey(const std::string& key) const;
    // Stops a load in flight; its completion still runs, with the keys cancelled.
    void cancelLoading();
    std::vector<AssetTrack> tracks() const;
    Time duration() const;

    // The asset of an item made from a URL: its values are what the item's player learned.
    void adoptInfo(const MediaInfo& info);

private:
    URLAsset(std::string url, FileOpener opener) : url_(std::move(url)), opener_(std::move(opener)) {}

    std::string url_;
    FileOpener opener_;
    mutable std::mutex lock_;
    KeyValueStatus status_ = kUnknown;
    MediaInfo info_;
    ReadInterrupt interrupt_;
    std::thread loader_;
};

} // namespace platform::av
