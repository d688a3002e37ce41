#include "platform/ios/shell/CTStageViewController.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Screen.h"
#include "platform/ios/shell/CTStageView.h"

#include <algorithm>

namespace platform {

CTStageViewController::CTStageViewController() : alive_(std::make_shared<CTStageViewController*>(this)) {}

CTStageViewController::~CTStageViewController()
{
    *alive_ = nullptr;
    forgetStageView();
    setView(nullptr);
}

void CTStageViewController::loadView()
{
    textFieldIsTransforming_ = false;
    stageWebViewScrolled_ = false;
    videoView_ = nullptr;
    setPendingTransform(cg::AffineTransform());
    const ui::Size frame = ui::Screen::main().applicationFrame();
    stageView_ = std::make_unique<CTStageView>(cg::Rect {0, 0, frame.width, frame.height}, this);
    setStageView(*stageView_);
}

CTStageView* CTStageViewController::stageView()
{
    // Only stage views become this controller's view.
    return static_cast<CTStageView*>(view());
}

void CTStageViewController::setStageView(CTStageView& view)
{
    forgetStageView();
    setView(&view);
    view.stageViewController_ = this;
}

void CTStageViewController::forgetStageView()
{
    if (isViewLoaded())
        static_cast<CTStageView*>(view())->stageViewController_ = nullptr;
}

cg::AffineTransform CTStageViewController::pendingTransform() const
{
    std::lock_guard<std::mutex> locked(pendingLock_);
    return pendingTransform_;
}

void CTStageViewController::setPendingTransform(const cg::AffineTransform& transform)
{
    std::lock_guard<std::mutex> locked(pendingLock_);
    pendingTransform_ = transform;
}

void CTStageViewController::scrollRectIntoView(const cg::Rect& field, const cg::Rect& visible)
{
    if (stageWebViewScrolled_)
        return;
    ui::View* stage = view();
    double shift = 0;
    if (field.y < visible.y || field.y + field.height > visible.y + visible.height) {
        // Centred in the visible part, never moving the stage past its own edges.
        shift = field.y - visible.y - (visible.height - field.height) / 2;
        shift = std::max(0.0, std::min(shift, stage->bounds().height - visible.height));
    }
    const cg::AffineTransform current = stage->transform();
    setPendingTransform(cg::AffineTransform::concat({1, 0, 0, 1, 0, -current.ty - shift}, current));
    if (!textFieldIsTransforming_)
        animateTransform(pendingTransform());
}

void CTStageViewController::animateTransform(const cg::AffineTransform& transform)
{
    ui::View* stage = view();
    if (transform == stage->transform())
        return;
    textFieldIsTransforming_ = true;
    // Animations end at once: the views take the transform now, the stop runs a turn later.
    stage->setTransform(transform);
    if (videoView_)
        videoView_->setTransform(transform);
    std::shared_ptr<CTStageViewController*> alive = alive_;
    ns::RunLoop::current().perform([alive] {
        if (CTStageViewController* controller = *alive)
            controller->textFieldTransformationDidStop();
    });
}

void CTStageViewController::textFieldTransformationDidStop()
{
    textFieldIsTransforming_ = false;
    animateTransform(pendingTransform());
}

} // namespace platform
