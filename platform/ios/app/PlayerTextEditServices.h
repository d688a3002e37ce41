#pragma once

#include "platform/ios/shell/TextEditController.h"

namespace display {
class SObject;
}

namespace platform {

class CTStageViewController;

// The edit controller's services over a player: the field it edits is the active text field of
// the View's display list, its changes are the field's own, and the stage pans through the stage
// view's controller when there is one.
class PlayerTextEditServices final : public TextEditServices
{
public:
    PlayerTextEditServices(CTPlayer& player, CTStageViewController* stageController)
        : player_(player), stageController_(stageController)
    {
    }

    text::RichEdit* focusedEditText(coreplayer::View& view) override;
    display::SRECT boundsInStage(text::RichEdit& field) override;
    bool scaleProducts(text::RichEdit& field, double& x, double& y) override;
    void markChanged(text::RichEdit& field) override;
    bool dispatchChange(text::RichEdit& field) override;
    bool compatibility(int32_t formatVersion) override;
    int32_t lowestContentApiLevel() override;
    bool usingGPUFullScreenScaling(coreplayer::View& view) override;
    std::string styledFontName(const std::string& name, bool, bool) override { return name; }
    bool softKeyboardEvent(coreplayer::View& view, int32_t kind, const display::SRECT& pixels, bool userTriggered) override;
    void softKeyboardHidden(coreplayer::View& view) override;
    bool softKeyboardTargetNeedsKeyboard(coreplayer::View& view) override;
    void removeTextFocus(coreplayer::View& view) override;
    void willBeginEditing(text::RichEdit&) override {}
    void scrollRectIntoView(const cg::Rect& rect, const cg::Rect& viewRect) override;

private:
    // The display object of the field being edited: the main list's active text field, when the
    // field is its engine.
    display::SObject* objectOf(const text::RichEdit& field) const;

    CTPlayer& player_;
    CTStageViewController* stageController_;
};

} // namespace platform
