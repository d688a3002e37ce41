#pragma once

#include "platform/host/uikit/ViewController.h"
#include "platform/ios/shell/CTViewRotationContext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace ui {
class ImageView;
class View;
}
class CTAppController;
class CTStageView;
class CTStandaloneView;

// The stage's orientation events, which the View dispatches to script.
class OrientationEvents
{
public:
    virtual ~OrientationEvents() = default;
    // "orientationChanging" (cancelable): false when script cancelled it.
    virtual bool orientationChanging(const char* before, const char* after) = 0;
    virtual void orientationChange(const char* before, const char* after) = 0;
    virtual void fullScreenChanged(bool fullScreen) = 0;
};

// The window's root controller: which interface orientations the content allows (its aspect
// ratio, auto-orient, the device kind and content version), the rotations script asks for, and
// the full-screen state (the hidden status bar). Orientation requests wait for the stage to load,
// and the launch image stays in front until then.
class CTStandaloneViewController final : public ui::ViewController
{
public:
    enum AspectRatio : int64_t { kPortrait = 1, kLandscape = 2, kAny = 3 };

    CTStandaloneViewController();
    ~CTStandaloneViewController() override;

    static const char* stageOrientationName(int64_t orientation);
    // The turn (UIImageOrientation) the launch image takes when the interface turns from
    // `before` to `after` while it shows.
    static int32_t launchImageRotation(int64_t before, int64_t after, bool pad);
    // The device's orientation when it last turned while the controller listened.
    static int32_t deviceOrientation();

    // The content's version, and where the stage's orientation events go (null: none).
    void setContentVersion(int32_t version) { contentVersion_ = version; }
    void setOrientationEvents(OrientationEvents* events) { events_ = events; }
    // The stage view told the orientation and the full-screen rectangle: the one set here (not
    // owned), else the one the standalone view holds.
    void setStageView(CTStageView* stageView) { stageView_ = stageView; }
    CTStageView* stageView() const;
    // Null until the view is loaded.
    CTStandaloneView* standaloneView() const { return view_.get(); }

    int64_t supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return !stageLoaded_ || autoOrients_; }
    bool shouldAutorotateToInterfaceOrientation(int64_t orientation) override;
    bool shouldAutorotateAsPerAspectRatio(int64_t orientation) const;

    // A system rotation: will rotate, then did rotate.
    void willRotateToInterfaceOrientation(int64_t orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(int64_t orientation, double duration) override;
    void didRotateFromInterfaceOrientation(int64_t from) override;

    // The stage's first frame: the pending orientation is applied a run-loop turn later.
    void stageDidLoad();
    bool isStageLoaded() const { return stageLoaded_; }
    bool isStageLoadCodeReady() const { return stageLoadCodeReady_; }

    void startListeningForRotation();
    void stopListeningForRotation();
    bool isListeningForRotation() const { return rotationObserver_ != 0; }
    // The application became active: the next rotation reads the device's orientation again.
    void setAppDidBecomeActive(bool active) { appDidBecomeActive_ = active; }

    // The launch image: the controller keeps it until the stage has loaded.
    void storeImageView(std::unique_ptr<ui::ImageView> imageView);
    // Told when the stage is first shown (not owned).
    void setApplicationDelegate(CTAppController* delegate) { applicationDelegate_ = delegate; }
    ui::ImageView* imageView() const { return imageView_.get(); }

    int64_t orientation() const override { return orientation_; }
    int64_t pendingOrientation() const override { return pendingOrientation_; }
    void setOrientation(int64_t orientation) override;
    bool autoOrients() const override { return autoOrients_; }
    void setAutoOrients(bool autoOrients) override { autoOrients_ = autoOrients; }
    int64_t aspectRatio() const override { return aspectRatio_; }
    void setAspectRatio(int64_t aspectRatio) override { aspectRatio_ = aspectRatio; }
    bool isReorienting() const override { return reorienting_; }
    bool isFullScreen() const override;
    void setFullScreen(bool fullScreen) override;
    Responder* nextResponder() const override { return nullptr; }

    const CTViewRotationContext* context() const { return context_.get(); }
    bool isUserInitiatedRotation() const { return userInitiatedRotation_; }
    bool willHideStatusBar() const { return willHideStatusBar_; }
    const cg::Rect& oldBounds() const { return oldBounds_; }
    const cg::AffineTransform& oldTransform() const { return oldTransform_; }

protected:
    void loadView() override;
    // The launch image's controller stops following the device; this one starts in the
    // orientation the launch ended in.
    void viewDidLoad() override;

private:
    void rotationDidStop();
    void didReorientFromOrientation(int64_t from);
    void unhideView();
    void finalizeAnimation();
    void hideTheStatusBar(bool hidden);
    double statusBarThickness() const;
    static bool fromIOS8();

    std::unique_ptr<CTStandaloneView> view_;
    std::unique_ptr<CTViewRotationContext> context_;
    std::unique_ptr<ui::ImageView> imageView_;
    OrientationEvents* events_ = nullptr;
    CTStageView* stageView_ = nullptr;
    uint64_t didLoadObserver_ = 0;
    uint64_t rotationObserver_ = 0;
    int32_t contentVersion_ = 0;
    int64_t orientation_ = 1;
    int64_t pendingOrientation_ = 0;
    int64_t aspectRatio_ = kAny;
    bool autoOrients_ = false;
    bool stageLoaded_ = false;
    CTAppController* applicationDelegate_ = nullptr;
    bool stageLoadCodeReady_ = false;
    bool reorienting_ = false;
    bool fullScreenChangePending_ = false;
    bool willReorientStatusBar_ = false;
    bool appDidBecomeActive_ = false;
    // A script rotation from iOS 8: the key window's geometry before it, and whether the status
    // bar is hidden for it and shown again after the next system rotation.
    bool userInitiatedRotation_ = false;
    bool willHideStatusBar_ = false;
    cg::Rect oldBounds_;
    cg::AffineTransform oldTransform_;
    // The full-screen state a system rotation from iOS 8 saves and restores as it animates.
    bool fullScreenBeforeLandscapeOnIOS8_ = false;
    bool restorePortraitFullScreenMode_ = false;
    // Shared with the turns queued for later, which find it cleared once the controller is gone.
    std::shared_ptr<CTStandaloneViewController*> alive_;
};

} // namespace platform
