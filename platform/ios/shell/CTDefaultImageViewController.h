#pragma once

#include "platform/host/uikit/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

namespace ui {
class ImageView;
}

// Shows the application's launch image in the device's orientation from launch until the stage
// has loaded. The first valid device rotation turns the image once and ends the listening; what
// orientation the launch ended in goes to the application delegate.
class CTDefaultImageViewController final : public ui::ViewController
{
public:
    // The application delegate's store for the launch orientation (1 portrait, 3 landscape, or
    // the device orientation of a rotation).
    using LaunchOrientationStore = std::function<void(int32_t orientation)>;

    explicit CTDefaultImageViewController(LaunchOrientationStore storeLaunchOrientation);
    ~CTDefaultImageViewController() override;

    ui::ImageView* defaultImageView() const { return imageView_.get(); }
    bool hasLaunchCompleted() const { return hasLaunchCompleted_; }
    bool listeningForRotation() const { return rotationObserver_ != 0; }

    // The stage is up: the image goes.
    void stageLoaded();
    // Takes the image view out of the tree for the caller, which then shows it.
    std::unique_ptr<ui::ImageView> detachImageView();
    void deviceDidRotate(int32_t deviceOrientation);
    void setImageViewForDeviceOrientation(int32_t deviceOrientation);

    void stopListeningForRotation();

    // Below iOS 8 the launch image never turns with the interface.
    int64_t supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(int64_t orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void startListeningForRotation();
    bool belowIos8() const;

    LaunchOrientationStore storeLaunchOrientation_;
    std::unique_ptr<ui::ImageView> imageView_;
    bool hasLaunchCompleted_ = false;
    uint64_t rotationObserver_ = 0;
};

} // namespace platform
