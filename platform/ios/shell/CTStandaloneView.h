#pragma once

#include "platform/host/uikit/View.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"

namespace platform {

class CTStandaloneViewController;

// The root controller's view. It holds the stage view through the stage view controller, lays the
// player's stage out at its own size, takes the stage's background colour, and answers the stage
// view that fingers never hover.
class CTStandaloneView final : public ui::View, public CTStageViewDelegate
{
public:
    static constexpr int32_t kContentModeScaleToFill = 0;
    static constexpr int32_t kContentModeTopLeft = 9;
    static constexpr uint32_t kFlexibleSize = 18;

    CTStandaloneView(const cg::Rect& frame, CTStandaloneViewController* controller);

    CTStandaloneViewController* controller() const { return controller_; }
    CTStageViewController& stageViewController() { return stageViewController_; }
    CTStageView* stageView() const { return stageView_; }

    bool touchMayHover(CTStageView&, ui::Touch&) override { return false; }
    void touchDidHover(CTStageView&, ui::Touch&) override {}
    bool canBecomeFirstResponder() const override { return true; }

    // The player's content takes the view's size and its stage is laid out again: reason 1 (the
    // view is refreshed) when `refresh`, else 2.
    void updateLayout(bool refresh);
    // Refreshes only while the stage's first frame waits to be shown; during a rotation the
    // whole stage is drawn again.
    void updateLayout();
    void layoutSubviews() override;
    void setBounds(const cg::Rect& bounds) override;
    // Only moves and sizes the view, as UIKit's frame setter does without the bounds setter's
    // layout: the full-screen rectangle is set this way from within that layout.
    void setFrame(const cg::Rect& frame) override;
    // The stage's background colour becomes this view's and its superview's.
    void syncBackgroundColor();
    void willReorient() { syncBackgroundColor(); }

private:
    CTPlayer* player() const;

    CTStandaloneViewController* controller_;
    CTStageViewController stageViewController_;
    CTStageView* stageView_ = nullptr;
    bool settingFrame_ = false;
};

} // namespace platform
