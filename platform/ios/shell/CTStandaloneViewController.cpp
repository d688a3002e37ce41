#include "platform/ios/shell/CTStandaloneViewController.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/View.h"
#include "platform/ios/shell/CTAppDescriptor.h"

namespace platform {

namespace {

bool isLandscape(int64_t orientation)
{
    return orientation == 3 || orientation == 4;
}

bool isPortrait(int64_t orientation)
{
    return orientation == 1 || orientation == 2;
}

} // namespace

CTStandaloneViewController::CTStandaloneViewController() : alive_(std::make_shared<CTStandaloneViewController*>(this)) {}

CTStandaloneViewController::~CTStandaloneViewController()
{
    *alive_ = nullptr;
    setView(nullptr);
}

const char* CTStandaloneViewController::stageOrientationName(int64_t orientation)
{
    switch (orientation) {
    case 1: return "default";
    case 2: return "upsideDown";
    case 3: return "rotatedRight";
    case 4: return "rotatedLeft";
    default: return "unknown";
    }
}

void CTStandaloneViewController::loadView()
{
    const ui::Size frame = ui::Screen::main().applicationFrame();
    view_ = std::make_unique<ui::View>(cg::Rect {0, 0, frame.width, frame.height});
    setView(view_.get());
}

int64_t CTStandaloneViewController::supportedInterfaceOrientations() const
{
    if (willReorientStatusBar_)
        return 0;
    const bool byAutoOrient = stageLoaded_ || !CTAppDescriptor::activeDescriptor().isPadDevice();
    switch (aspectRatio_) {
    case kPortrait: return byAutoOrient && !autoOrients_ ? 2 : 6;
    case kLandscape: return byAutoOrient && !autoOrients_ ? 8 : 24;
    case kAny: return autoOrients_ ? 30 : 2;
    default: return 0;
    }
}

bool CTStandaloneViewController::shouldAutorotateAsPerAspectRatio(int64_t orientation) const
{
    if (contentVersion_ <= 20)
        return true;
    if (aspectRatio_ == kPortrait && isLandscape(orientation))
        return false;
    return !(aspectRatio_ == kLandscape && isPortrait(orientation));
}

bool CTStandaloneViewController::shouldAutorotateToInterfaceOrientation(int64_t orientation)
{
    if (!stageLoaded_) {
        CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
        if (descriptor.hasDefaultOrientation()) {
            if (!descriptor.isPadDevice() && !autoOrients_ && (orientation == 2 || orientation == 4))
                return false;
            const bool fits = (isLandscape(orientation) && aspectRatio_ == kLandscape) || (isPortrait(orientation) && aspectRatio_ != kLandscape);
            if (!fits)
                return false;
        } else if (!autoOrients_) {
            return false;
        }
    } else if (autoOrients_) {
        if (reorienting_ || !shouldAutorotateAsPerAspectRatio(orientation))
            return false;
        if (contentVersion_ <= 23 && orientation != orientation_ && events_ &&
            !events_->orientationChanging(stageOrientationName(orientation_), stageOrientationName(orientation)))
            return false;
    } else if (orientation != orientation_) {
        return false;
    }
    return true;
}

void CTStandaloneViewController::willRotateToInterfaceOrientation(int64_t orientation, double)
{
    if (contentVersion_ > 24 && events_)
        events_->orientationChanging(stageOrientationName(orientation_), stageOrientationName(orientation));
    pendingOrientation_ = orientation;
    reorienting_ = true;
}

void CTStandaloneViewController::didRotateFromInterfaceOrientation(int64_t from)
{
    orientation_ = pendingOrientation_;
    didReorientFromOrientation(from);
    if (fullScreenChangePending_) {
        fullScreenChangePending_ = false;
        setFullScreen(!isFullScreen());
    }
}

void CTStandaloneViewController::didReorientFromOrientation(int64_t from)
{
    reorienting_ = false;
    if (!stageLoaded_) {
        if (stageLoadCodeReady_)
            stageDidLoad();
        return;
    }
    if (events_)
        events_->orientationChange(stageOrientationName(from), stageOrientationName(orientation_));
    ns::NotificationCenter::defaultCenter().post({"CTViewDidRotateNotification", this, {}});
}

double CTStandaloneViewController::statusBarThickness() const
{
    return ui::Application::shared().isStatusBarHidden() ? 0 : host::DeviceProfile::current().statusBarHeight;
}

void CTStandaloneViewController::setOrientation(int64_t orientation)
{
    if (stageLoaded_ && !reorienting_ && orientation != 0 && orientation != orientation_) {
        ns::NotificationCenter::defaultCenter().post({"CTViewWillRotateNotification", this, {}});
        reorienting_ = true;
        const double beforeBar = statusBarThickness();
        willReorientStatusBar_ = true;
        ui::Application::shared().setStatusBarOrientation(int32_t(orientation));
        willReorientStatusBar_ = false;
        const double afterBar = ui::Device::current().systemVersionNumber() < 7.0 ? statusBarThickness() : 0;
        ui::View* rotated = view();
        context_ = std::make_unique<CTViewRotationContext>(rotated->bounds(), rotated->transform(), orientation_, orientation, beforeBar, afterBar);
        // Animations end at once: the view takes its end state now, the stop runs a turn later.
        rotated->setTransform(context_->newTransform());
        std::shared_ptr<CTStandaloneViewController*> alive = alive_;
        ns::RunLoop::current().perform([alive] {
            if (CTStandaloneViewController* controller = *alive) {
                controller->view()->setBounds(controller->context_->newBounds());
                controller->rotationDidStop();
            }
        });
    }
    pendingOrientation_ = orientation;
}

void CTStandaloneViewController::rotationDidStop()
{
    if (orientation_ == context_->afterOrientation())
        return;
    orientation_ = context_->afterOrientation();
    didReorientFromOrientation(context_->beforeOrientation());
    if (fullScreenChangePending_) {
        fullScreenChangePending_ = false;
        setFullScreen(!isFullScreen());
    }
}

bool CTStandaloneViewController::isFullScreen() const
{
    return ui::Application::shared().isStatusBarHidden();
}

void CTStandaloneViewController::setFullScreen(bool fullScreen)
{
    if (fullScreen == isFullScreen())
        return;
    if (reorienting_) {
        fullScreenChangePending_ = true;
        return;
    }
    ui::Application::shared().setStatusBarHidden(fullScreen);
    if (events_)
        events_->fullScreenChanged(fullScreen);
}

void CTStandaloneViewController::stageDidLoad()
{
    stageLoadCodeReady_ = true;
    if (reorienting_)
        return;
    std::shared_ptr<CTStandaloneViewController*> alive = alive_;
    ns::RunLoop::current().perform([alive] {
        if (CTStandaloneViewController* controller = *alive)
            controller->unhideView();
    });
}

void CTStandaloneViewController::unhideView()
{
    stageLoaded_ = true;
    if (pendingOrientation_ != 0 && pendingOrientation_ != orientation_)
        setOrientation(pendingOrientation_);
}

} // namespace platform
