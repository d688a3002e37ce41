#pragma once

#include "api/natives/media/CameraRollService.h"

#include <memory>
#include <vector>

namespace platform {

class CTPlayer;
class MediaManager;

// The script camera roll on the device: each request runs as an operation of the media manager
// (the photo album, the image picker), whose one outcome is handed on to the script's request.
class DeviceCameraRoll final : public api::CameraRollService
{
public:
    explicit DeviceCameraRoll(CTPlayer& player);
    ~DeviceCameraRoll() override;

    bool supportsSaving() const override;
    bool supportsBrowsing() const override;
    void saveBitmap(api::CameraRollRequest& request, display::SBitmapCore& bitmap) override;
    void browse(api::CameraRollRequest& request, const BrowseOptions* options) override;

private:
    class Relay;

    Relay& relayFor(api::CameraRollRequest& request);
    void finished(Relay* relay);

    CTPlayer& player_;
    std::unique_ptr<MediaManager> manager_;
    // Each lives until its operation reports.
    std::vector<std::unique_ptr<Relay>> relays_;
};

} // namespace platform
