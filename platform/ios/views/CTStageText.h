#pragma once

#include "api/natives/text/PlatformStageText.h"
#include "platform/ios/shell/StageViewSubview.h"
#include "platform/ios/views/CTStageTextCntlr.h"

#include <cstdint>
#include <optional>
#include <string>

namespace render {
class BitmapSurface;
}

namespace platform {

class CTPlayer;

// A StageText's platform half on the device: it keeps what script set, turns it into the native
// control's values through its controller, and takes what the control reports back into the
// player, each report under the player entry protocol.
class CTStageText final : public api::PlatformStageText, private CTStageTextEntries, private StageViewSubview
{
public:
    // The player's stage view shows the control; its stage view controller pans it.
    CTStageText(CTPlayer* player, api::StageTextCallback& callback, bool multiline, int32_t contentVersion);
    ~CTStageText() override;

    CTStageTextCntlr& controller() { return controller_; }
    double stageScale() const { return stageScale_; }

    // The face for a family and style: device names mapped, the styled name of the family, else
    // the family's first face whose name says the style.
    static std::string fontName(const std::string& family, bool bold, bool italic);
    // The point size of a StageText font size.
    static int32_t pointSize(int32_t fontSize, double stageScale, double screenScale);

    void changed(Change change) override;
    std::u16string currentText() override;
    bool editable() override { return controller_.editable(); }
    void setEditable(bool editable) override { controller_.setEditable(editable); }
    int32_t selectionAnchorIndex() override { return controller_.selectionStartIndex(); }
    int32_t selectionActiveIndex() override { return controller_.selectionEndIndex(); }
    void selectRange(int32_t anchor, int32_t active) override { controller_.setSelectionFrom(anchor, active); }
    void assignFocus() override { controller_.beginEditing(); }
    void endEditing() override { controller_.endEditing(); }
    void setDisableInteraction(bool disable) override { controller_.setDisableInteraction(disable); }
    bool willDispatchSoftKeyboardDeactivate() override { return controller_.willDispatchSoftKeyboardDeactivateEvent(); }
    void addToStage(vm::VMObject* stage) override;
    void removeFromStage(vm::VMObject* stage) override;
    void setViewPort(vm::VMObject* stage, const display::SRECT& pixels) override;
    bool drawViewPortToBitmapData(vm::VMObject* bitmap) override;
    // The control drawn into a 32-bit surface at the viewport's pixels: false for another kind.
    bool drawViewPort(render::BitmapSurface& surface);
    void clipToRect(const display::SRECT& pixels) override;
    void removeClip() override { controller_.removeClip(); }

private:
    std::optional<cg::Rect> fullScreenViewPort(const display::SRECT& pixels) const;
    // Put on the stage before the player had a stage view: shown now.
    void stageViewCame() override;
    void playerGone() override { player_ = nullptr; }
    // The controller's reports.
    void editingBegan() override;
    void editingEnded() override;
    void textChanged() override;
    bool keyboardActivating() override;
    void keyboardShown(const display::SRECT& pixels) override;
    void keyboardHidden(int32_t triggerType) override;
    bool returnPressed() override;
    int32_t maxChars() const override { return PlatformStageText::maxChars; }
    int32_t contentVersion() const override { return contentVersion_; }
    CTPlayer* player() const override { return player_; }

    void applyFontAndColor();
    void applyBackground();

    CTPlayer* player_;
    const int32_t contentVersion_;
    CTStageTextCntlr controller_;
    double stageScale_ = 1;
    bool onStage_ = false;
};

} // namespace platform
