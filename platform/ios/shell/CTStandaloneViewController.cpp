#include "platform/ios/shell/CTStandaloneViewController.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/ImageView.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/View.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStandaloneView.h"
#include "platform/ios/shell/CTUtilities.h"
#include "player/core/CorePlayerContent.h"

#include <atomic>

namespace platform {

namespace {

bool isPortrait(int64_t orientation)
{
    return orientation == 1 || orientation == 2;
}

// The device's orientation as the controllers last heard it turn.
std::atomic<int32_t> lastDeviceOrientation {0};

} // namespace

CTStandaloneViewController::CTStandaloneViewController() : alive_(std::make_shared<CTStandaloneViewController*>(this)) {}

CTStandaloneViewController::~CTStandaloneViewController()
{
    *alive_ = nullptr;
    stopListeningForRotation();
    if (didLoadObserver_ != 0)
        ns::NotificationCenter::defaultCenter().removeObserver(didLoadObserver_);
    imageView_.reset();
    setView(nullptr);
}

int32_t CTStandaloneViewController::launchImageRotation(int64_t before, int64_t after, bool pad)
{
    if (!pad) {
        if (before == 3)
            return 1;
        return after == 4 ? 3 : after == 3 ? 2 : after == 2 ? 1 : 0;
    }
    if (after == before)
        return 0;
    struct Turn
    {
        int64_t after, before;
        int32_t rotation;
    };
    static constexpr Turn kTurns[] = {{4, 1, 3}, {3, 1, 2}, {2, 1, 1}, {4, 2, 2}, {3, 2, 3}, {1, 2, 1},
                                      {1, 4, 2}, {2, 4, 3}, {3, 4, 1}, {1, 3, 3}, {2, 3, 2}, {4, 3, 1}};
    for (const Turn& turn : kTurns) {
        if (turn.after == after && turn.before == before)
            return turn.rotation;
    }
    return 0;
}

int32_t CTStandaloneViewController::deviceOrientation()
{
    return lastDeviceOrientation.load();
}

bool CTStandaloneViewController::fromIOS8()
{
    return ui::Device::current().systemVersionNumber() >= 8;
}

void CTStandaloneViewController::startListeningForRotation()
{
    if (rotationObserver_ != 0)
        return;
    ui::Device::beginGeneratingDeviceOrientationNotifications();
    rotationObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        ui::Device::kOrientationDidChangeNotification, nullptr,
        [](const ns::Notification&) { lastDeviceOrientation.store(ui::Device::current().orientation()); });
}

void CTStandaloneViewController::stopListeningForRotation()
{
    if (rotationObserver_ == 0)
        return;
    ui::Device::endGeneratingDeviceOrientationNotifications();
    ns::NotificationCenter::defaultCenter().removeObserver(rotationObserver_);
    rotationObserver_ = 0;
}

void CTStandaloneViewController::storeImageView(std::unique_ptr<ui::ImageView> imageView)
{
    imageView_ = std::move(imageView);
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
    willHideStatusBar_ = false;
    if (view_) {
        setView(view_.get());
        return;
    }
    std::shared_ptr<CTStandaloneViewController*> alive = alive_;
    auto stageLoaded = [alive](const ns::Notification&) {
        if (CTStandaloneViewController* controller = *alive)
            controller->stageDidLoad();
    };
    didLoadObserver_ = ns::NotificationCenter::defaultCenter().addObserver(CTStageView::kDidLoadNotification, nullptr, stageLoaded);
    const ui::Size frame = ui::Screen::main().applicationFrame();
    view_ = std::make_unique<CTStandaloneView>(cg::Rect {0, 0, frame.width, frame.height}, this);
    setView(view_.get());
    stageLoadCodeReady_ = false;
}

void CTStandaloneViewController::viewDidLoad()
{
    if (applicationDelegate_) {
        applicationDelegate_->stopListeningForLaunchRotation();
        orientation_ = applicationDelegate_->orientationAtLaunchEnd();
        setOrientation(orientation_);
    }
    ui::ViewController::viewDidLoad();
}

CTStageView* CTStandaloneViewController::stageView() const
{
    if (stageView_)
        return stageView_;
    return view_ ? view_->stageView() : nullptr;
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
    if (aspectRatio_ == kPortrait && CTUtilities::isLandscape(orientation))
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
            const bool fits = (CTUtilities::isLandscape(orientation) && aspectRatio_ == kLandscape) ||
                              (isPortrait(orientation) && aspectRatio_ != kLandscape);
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
    if (CTStageView* shown = stageView())
        shown->updateOrientation(orientation);
    return true;
}

void CTStandaloneViewController::willRotateToInterfaceOrientation(int64_t orientation, double)
{
    if (fromIOS8()) {
        // The system turns from the geometry the key window had before script turned the view.
        if (userInitiatedRotation_ && view()) {
            view()->setTransform(oldTransform_);
            view()->setBounds(oldBounds_);
        }
        fullScreenBeforeLandscapeOnIOS8_ = isFullScreen();
        restorePortraitFullScreenMode_ = true;
    }
    if (contentVersion_ > 24) {
        if (!stageLoaded_ && imageView_ && fromIOS8()) {
            const bool pad = CTAppDescriptor::activeDescriptor().isPadDevice();
            imageView_->setImageOrientation(launchImageRotation(orientation_, orientation, pad));
        }
        if (events_)
            events_->orientationChanging(stageOrientationName(orientation_), stageOrientationName(orientation));
    }
    pendingOrientation_ = orientation;
    reorienting_ = true;
}

void CTStandaloneViewController::willAnimateRotationToInterfaceOrientation(int64_t, double)
{
    if (view_)
        view_->willReorient();
    if (!fromIOS8() || !restorePortraitFullScreenMode_)
        return;
    hideTheStatusBar(fullScreenBeforeLandscapeOnIOS8_);
    if (CTStageView* shown = stageView())
        shown->updateFullScreenRect();
    restorePortraitFullScreenMode_ = false;
}

void CTStandaloneViewController::didRotateFromInterfaceOrientation(int64_t from)
{
    orientation_ = pendingOrientation_;
    if (appDidBecomeActive_) {
        lastDeviceOrientation.store(ui::Device::current().orientation());
        appDidBecomeActive_ = false;
    }
    didReorientFromOrientation(from);
    if (fullScreenChangePending_) {
        fullScreenChangePending_ = false;
        setFullScreen(!isFullScreen());
    }
    if (fromIOS8()) {
        userInitiatedRotation_ = false;
        if (willHideStatusBar_) {
            hideTheStatusBar(false);
            willHideStatusBar_ = false;
        }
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
    if (view_)
        view_->updateLayout(false);
    if (stageView() && stageView()->player())
        stageView()->player()->movieContent().mainList().invalidateAll();
    if (CTStageView* shown = stageView())
        shown->updateOrientation(orientation_);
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
        if (fromIOS8()) {
            if (const ui::Window* key = ui::Window::keyWindow()) {
                oldTransform_ = key->transform();
                oldBounds_ = key->bounds();
            }
            userInitiatedRotation_ = true;
            willHideStatusBar_ = !isFullScreen();
            if (willHideStatusBar_ && orientation == ui::Application::shared().statusBarOrientation()) {
                willHideStatusBar_ = false;
                hideTheStatusBar(false);
            }
        } else {
            willReorientStatusBar_ = true;
            ui::Application::shared().setStatusBarOrientation(int32_t(orientation));
            willReorientStatusBar_ = false;
        }
        const double afterBar = ui::Device::current().systemVersionNumber() < 7.0 ? statusBarThickness() : 0;
        ui::View* rotated = view();
        context_ = std::make_unique<CTViewRotationContext>(rotated->bounds(), rotated->transform(), orientation_, orientation, beforeBar, afterBar);
        if (view_)
            view_->willReorient();
        // Animations end at once: the view takes its end state now; the bounds and the stop
        // follow a turn later.
        rotated->setTransform(context_->newTransform());
        std::shared_ptr<CTStandaloneViewController*> alive = alive_;
        ns::RunLoop::current().perform([alive] {
            if (CTStandaloneViewController* controller = *alive) {
                controller->finalizeAnimation();
                controller->rotationDidStop();
            }
        });
    }
    pendingOrientation_ = orientation;
}

void CTStandaloneViewController::finalizeAnimation()
{
    view()->setBounds(context_->newBounds());
    if (fromIOS8() && willHideStatusBar_)
        hideTheStatusBar(true);
}

void CTStandaloneViewController::hideTheStatusBar(bool hidden)
{
    ui::Application::shared().setStatusBarHidden(hidden);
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
    hideTheStatusBar(fullScreen);
    if (CTStageView* shown = stageView())
        shown->updateFullScreenRect();
    if (events_)
        events_->fullScreenChanged(fullScreen);
    restorePortraitFullScreenMode_ = false;
}

void CTStandaloneViewController::stageDidLoad()
{
    stageLoadCodeReady_ = true;
    if (reorienting_)
        return;
    if (view_) {
        view_->updateLayout(true);
        view_->syncBackgroundColor();
    }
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
    startListeningForRotation();
    if (autoOrients_ && CTAppDescriptor::activeDescriptor().isPadDevice()) {
        const int32_t device = ui::Device::current().orientation();
        if (device >= 1 && device <= 4 && device != orientation_ && shouldAutorotateToInterfaceOrientation(device))
            setOrientation(device);
    }
    if (view())
        view()->setHidden(false);
    imageView_.reset();
    if (applicationDelegate_)
        applicationDelegate_->stageLoaded();
}

} // namespace platform
