#include "platform/ios/shell/CTDefaultImageViewController.h"

#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/ImageView.h"
#include "platform/host/uikit/Screen.h"
#include "platform/ios/shell/CTAppDescriptor.h"

namespace platform {

namespace {

constexpr int32_t kPortrait = 1;
constexpr int32_t kLandscapeRight = 3;

cg::Rect screenBounds()
{
    const ui::Size bounds = ui::Screen::main().bounds();
    return cg::Rect{0, 0, bounds.width, bounds.height};
}

} // namespace

CTDefaultImageViewController::CTDefaultImageViewController(LaunchOrientationStore storeLaunchOrientation)
    : storeLaunchOrientation_(std::move(storeLaunchOrientation))
{
}

CTDefaultImageViewController::~CTDefaultImageViewController()
{
    stopListeningForRotation();
    if (imageView_)
        imageView_->removeFromSuperview();
}

void CTDefaultImageViewController::loadView()
{
    hasLaunchCompleted_ = false;
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    const CTAppDescriptor::LaunchImage image = descriptor.currentLaunchImage();
    imageView_ = std::make_unique<ui::ImageView>(screenBounds(), image.name);
    imageView_->setImageOrientation(image.rotation);
    if (descriptor.hasDefaultOrientation() && storeLaunchOrientation_)
        storeLaunchOrientation_(descriptor.wantsLandscape() ? kLandscapeRight : kPortrait);
    setView(imageView_.get());
}

void CTDefaultImageViewController::viewDidLoad()
{
    startListeningForRotation();
    ui::ViewController::viewDidLoad();
}

void CTDefaultImageViewController::startListeningForRotation()
{
    if (rotationObserver_)
        return;
    ui::Device::beginGeneratingDeviceOrientationNotifications();
    rotationObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        ui::Device::kOrientationDidChangeNotification, nullptr,
        [this](const ns::Notification&) { deviceDidRotate(ui::Device::current().orientation()); });
}

void CTDefaultImageViewController::stopListeningForRotation()
{
    if (!rotationObserver_)
        return;
    ns::NotificationCenter::defaultCenter().removeObserver(rotationObserver_);
    rotationObserver_ = 0;
    ui::Device::endGeneratingDeviceOrientationNotifications();
}

// Face up, face down and unknown leave the image as it is and keep listening.
void CTDefaultImageViewController::deviceDidRotate(int32_t deviceOrientation)
{
    if (deviceOrientation < 1 || deviceOrientation > 4)
        return;
    ui::Application::shared().setStatusBarOrientation(deviceOrientation);
    setImageViewForDeviceOrientation(deviceOrientation);
    if (storeLaunchOrientation_)
        storeLaunchOrientation_(deviceOrientation);
    stopListeningForRotation();
}

void CTDefaultImageViewController::setImageViewForDeviceOrientation(int32_t deviceOrientation)
{
    if (!imageView_)
        return;
    const CTAppDescriptor::LaunchImage image = CTAppDescriptor::activeDescriptor().defaultImageForDeviceOrientation(deviceOrientation);
    imageView_->setImageName(image.name);
    imageView_->setImageOrientation(image.rotation);
    imageView_->setFrame(screenBounds());
}

void CTDefaultImageViewController::stageLoaded()
{
    hasLaunchCompleted_ = true;
    if (imageView_) {
        imageView_->removeFromSuperview();
        imageView_.reset();
    }
}

std::unique_ptr<ui::ImageView> CTDefaultImageViewController::detachImageView()
{
    if (imageView_)
        imageView_->removeFromSuperview();
    return std::move(imageView_);
}

bool CTDefaultImageViewController::belowIos8() const
{
    return ui::Device::current().systemVersionNumber() < 8.0;
}

int64_t CTDefaultImageViewController::supportedInterfaceOrientations() const
{
    return belowIos8() ? 0 : ui::ViewController::supportedInterfaceOrientations();
}

bool CTDefaultImageViewController::shouldAutorotate() const
{
    return belowIos8() ? false : ui::ViewController::shouldAutorotate();
}

bool CTDefaultImageViewController::shouldAutorotateToInterfaceOrientation(int64_t orientation)
{
    return belowIos8() ? false : ui::ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

} // namespace platform
