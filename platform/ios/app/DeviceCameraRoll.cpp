#include "platform/ios/app/DeviceCameraRoll.h"

#include "platform/ios/shell/MediaManager.h"

#include <algorithm>

namespace platform {

// Hands an operation's outcome on to the script's request, then lets go of itself.
class DeviceCameraRoll::Relay final : public CameraRollTarget
{
public:
    Relay(DeviceCameraRoll& owner, api::CameraRollRequest& request) : owner_(owner), request_(request) {}

    void completed(int32_t code) override
    {
        request_.postCompletion(code);
        owner_.finished(this);
    }
    void selected(bool selected, int32_t code, const Texts& texts) override
    {
        request_.postSelection(selected, code, texts);
        owner_.finished(this);
    }
    // A picked image has no file of its own: the promise knows its media type only.
    void pickedMedia(std::shared_ptr<const ui::Image>, const std::string& mediaType) override
    {
        request_.postSelection(true, 0, {"", mediaType, ""});
        owner_.finished(this);
    }

private:
    DeviceCameraRoll& owner_;
    api::CameraRollRequest& request_;
};

DeviceCameraRoll::DeviceCameraRoll(CTPlayer& player) : player_(player), manager_(std::make_unique<IOSMediaManager>()) {}

DeviceCameraRoll::~DeviceCameraRoll() = default;

bool DeviceCameraRoll::supportsSaving() const
{
    return manager_->supportsSaving();
}

bool DeviceCameraRoll::supportsBrowsing() const
{
    return manager_->supportsBrowsing();
}

void DeviceCameraRoll::saveBitmap(api::CameraRollRequest& request, display::SBitmapCore& bitmap)
{
    manager_->createOperation(player_, &relayFor(request))->saveBitmap(bitmap);
}

void DeviceCameraRoll::browse(api::CameraRollRequest& request, const BrowseOptions* options)
{
    MediaManagerOperation* operation = manager_->createOperation(player_, &relayFor(request));
    if (!options)
        operation->browse();
    else
        operation->browseWithOptions({options->x, options->y, options->width, options->height}, options->popoverWidth,
                                     options->popoverHeight);
}

DeviceCameraRoll::Relay& DeviceCameraRoll::relayFor(api::CameraRollRequest& request)
{
    relays_.push_back(std::make_unique<Relay>(*this, request));
    return *relays_.back();
}

void DeviceCameraRoll::finished(Relay* relay)
{
    std::erase_if(relays_, [relay](const std::unique_ptr<Relay>& kept) { return kept.get() == relay; });
}

} // namespace platform
