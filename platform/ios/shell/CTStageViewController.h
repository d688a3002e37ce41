#pragma once

#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/ViewController.h"

#include <memory>
#include <mutex>

namespace platform {

class CTStageView;

// The stage view's controller: it moves the stage up so that a native text field the keyboard
// would cover is seen, animating towards the latest request.
class CTStageViewController final : public ui::ViewController
{
public:
    static constexpr double kScrollSeconds = 0.25;

    CTStageViewController();
    ~CTStageViewController() override;

    CTStageView* stageView();
    // A stage view made elsewhere becomes this controller's view (the runner's, of the movie's
    // size), in place of the one loadView would make.
    void setStageView(CTStageView& view);

    // field: the text field's rectangle; visible: the part of the view the keyboard leaves.
    void scrollRectIntoView(const cg::Rect& field, const cg::Rect& visible);

    cg::AffineTransform pendingTransform() const;
    void setPendingTransform(const cg::AffineTransform& transform);
    bool isTextFieldTransforming() const { return textFieldIsTransforming_; }
    bool stageWebViewScrolled() const { return stageWebViewScrolled_; }
    void setStageWebViewScrolled(bool scrolled) { stageWebViewScrolled_ = scrolled; }
    // A view that moves with the stage (not owned).
    // Holds this controller until it goes, then null: for objects that may outlive it.
    const std::shared_ptr<CTStageViewController*>& aliveToken() const { return alive_; }
    ui::View* videoView() const { return videoView_; }
    void setVideoView(ui::View* view) { videoView_ = view; }

protected:
    void loadView() override;

private:
    // The stage view shown no longer names this controller.
    void forgetStageView();
    void animateTransform(const cg::AffineTransform& transform);
    void textFieldTransformationDidStop();

    std::unique_ptr<CTStageView> stageView_;
    bool textFieldIsTransforming_ = false;
    mutable std::mutex pendingLock_;
    cg::AffineTransform pendingTransform_;
    bool stageWebViewScrolled_ = false;
    ui::View* videoView_ = nullptr;
    // Shared with the stop queued for later, which finds it cleared once the controller is gone.
    std::shared_ptr<CTStageViewController*> alive_;
};

} // namespace platform
