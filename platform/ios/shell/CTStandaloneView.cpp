#include "platform/ios/shell/CTStandaloneView.h"

#include "display/DisplayList.h"
#include "platform/host/uikit/Device.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/shell/CTUtilities.h"
#include "player/core/CorePlayerContent.h"

namespace platform {

namespace {

constexpr double kDefaultGrey = 0.2;

} // namespace

CTStandaloneView::CTStandaloneView(const cg::Rect& frame, CTStandaloneViewController* controller)
    : ui::View(frame), controller_(controller)
{
    stageView_ = stageViewController_.stageView();
    stageView_->setDelegate(this);
    stageView_->setAutoScalesContent(false);
    addSubview(stageView_);
    setMultipleTouchEnabled(true);
    backgroundColor = {kDefaultGrey, kDefaultGrey, kDefaultGrey, 1};
    setContentScaleFactor(CTUtilities::scale());
    for (ui::View* view : {static_cast<ui::View*>(this), static_cast<ui::View*>(stageView_)}) {
        view->setAutoresizingMask(kFlexibleSize);
        view->contentMode = kContentModeTopLeft;
    }
}

CTPlayer* CTStandaloneView::player() const
{
    return stageView_->player();
}

void CTStandaloneView::updateLayout(bool refresh)
{
    CTPlayer* shown = player();
    if (!shown)
        return;
    CTPlayer::runEntry(shown, [&] {
        shown->setContentSize(int32_t(bounds().width), int32_t(bounds().height));
        shown->recalcStageLayout(&shown->movieContent().mainList(), refresh ? 1 : 2);
    });
}

void CTStandaloneView::updateLayout()
{
    const bool waitingForFirstFrame = controller_ && !controller_->isStageLoaded() && controller_->isStageLoadCodeReady();
    updateLayout(waitingForFirstFrame);
    CTPlayer* shown = player();
    if (shown && controller_ && controller_->isReorienting())
        shown->movieContent().mainList().invalidateAll();
}

void CTStandaloneView::layoutSubviews()
{
    if (ui::Device::current().systemVersionNumber() >= 8)
        updateLayout();
}

void CTStandaloneView::setFrame(const cg::Rect& frame)
{
    settingFrame_ = true;
    ui::View::setFrame(frame);
    settingFrame_ = false;
}

void CTStandaloneView::setBounds(const cg::Rect& bounds)
{
    if (settingFrame_) {
        ui::View::setBounds(bounds);
        return;
    }
    stageView_->contentMode = kContentModeTopLeft;
    ui::View::setBounds(bounds);
    CTPlayer* shown = player();
    const bool turning = CTAppDescriptor::activeDescriptor().isPadDevice() || (controller_ && controller_->isReorienting());
    if (shown && !shown->fullScreenSourceRect.isEmpty() && controller_ && controller_->isFullScreen() && turning) {
        stageView_->contentMode = kContentModeScaleToFill;
        stageView_->updateFullScreenRect();
    }
    updateLayout();
}

void CTStandaloneView::syncBackgroundColor()
{
    CTPlayer* shown = player();
    if (!shown)
        return;
    const uint32_t argb = shown->movieContent().mainList().backgroundColor;
    const ui::Color color {double((argb >> 16) & 0xFF) / 255, double((argb >> 8) & 0xFF) / 255, double(argb & 0xFF) / 255,
                           double(argb >> 24) / 255};
    backgroundColor = color;
    if (superview())
        superview()->backgroundColor = color;
}

} // namespace platform
