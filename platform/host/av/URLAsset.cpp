#include "platform/host/av/URLAsset.h"

namespace platform::av {

bool AssetTrack::hasMediaCharacteristic(const std::string& characteristic) const
{
    return characteristic == kMediaCharacteristicVisual && info.mediaType == kMediaTypeVideo;
}

std::shared_ptr<URLAsset> URLAsset::URLAssetWithURL(std::string url, FileOpener opener)
{
    return std::shared_ptr<URLAsset>(new URLAsset(std::move(url), std::move(opener)));
}

URLAsset::~URLAsset()
{
    cancelLoading();
    // The completion may hold the last reference: its thread cannot wait for itself.
    if (loader_.joinable() && loader_.get_id() == std::this_thread::get_id())
        loader_.detach();
    else if (loader_.joinable())
        loader_.join();
}

void URLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion)
{
    {
        std::lock_guard hold(lock_);
        if (status_ != kUnknown || loader_.joinable())
            return;
        status_ = kLoading;
    }
    loader_ = std::thread([this, completion = std::move(completion)] {
        interrupt_.bindToCurrentThread();
        MediaInfo info;
        bool loaded = false;
        {
            MediaReader reader(url_, opener_, interrupt_);
            loaded = reader.open();
            info = reader.info();
        }
        interrupt_.unbind();
        {
            std::lock_guard hold(lock_);
            if (interrupt_.fired())
                status_ = kCancelled;
            else
                status_ = loaded ? kLoaded : kFailed;
            if (loaded)
                info_ = info;
        }
        completion();
    });
}

URLAsset::KeyValueStatus URLAsset::statusOfValueForKey(const std::string& key) const
{
    if (key != "tracks" && key != "duration")
        return kUnknown;
    std::lock_guard hold(lock_);
    return status_;
}

void URLAsset::cancelLoading()
{
    interrupt_.fire();
}

std::vector<AssetTrack> URLAsset::tracks() const
{
    std::lock_guard hold(lock_);
    std::vector<AssetTrack> tracks;
    for (const TrackInfo& info : info_.tracks)
        tracks.push_back({info});
    return tracks;
}

Time URLAsset::duration() const
{
    std::lock_guard hold(lock_);
    return info_.duration > 0 ? Time::makeWithSeconds(info_.duration, 600) : Time::zero();
}

void URLAsset::adoptInfo(const MediaInfo& info)
{
    std::lock_guard hold(lock_);
    info_ = info;
    status_ = kLoaded;
}

} // namespace platform::av
