#pragma once

#include "display/Geometry.h"
#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/TextControls.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {

class CTPlayer;
class CTStageView;
class CTStageViewController;
class RestrictMap;

// What a StageText's host hears from its controller. Each call reaches script through the player
// entry protocol; the answers are false when the player could not be entered.
class CTStageTextEntries
{
public:
    virtual ~CTStageTextEntries() = default;
    virtual void editingBegan() = 0;
    virtual void editingEnded() = 0;
    virtual void textChanged() = 0;
    // True when script cancelled "softKeyboardActivating".
    virtual bool keyboardActivating() = 0;
    // The keyboard in stage-view pixels.
    virtual void keyboardShown(const display::SRECT& pixels) = 0;
    // 1: the user dismissed it with Return.
    virtual void keyboardHidden(int32_t triggerType) = 0;
    // Key down and up of Return; true when script cancelled either.
    virtual bool returnPressed() = 0;
    // 0: no limit.
    virtual int32_t maxChars() const = 0;
    // The running content's format version.
    virtual int32_t contentVersion() const = 0;
    // The player, for a stage view that has none attached (a run's, which it steps itself).
    virtual CTPlayer* player() const { return nullptr; }
};

// A multi-line StageText's control: its text sits 4 points up and 8 left of the view's own inset.
class CTUITextView final : public ui::TextView
{
public:
    ui::EdgeInsets contentInset() const override { return {-4, -8, 0, 0}; }
};

// A single-line StageText's control: the clear button centred on the font's line.
class CTUITextField final : public ui::TextField
{
public:
    cg::Rect clearButtonRectForBounds(const cg::Rect& bounds) const override;
};

// Hosts the native control of one StageText over the stage view: passes every property on, filters
// typing through the restrict map and the character limit, pans the stage so that the control
// stays above the keyboard, and tells the host of editing, changes, Return and the keyboard.
class CTStageTextCntlr final : public ui::TextFieldDelegate, public ui::TextViewDelegate
{
public:
    CTStageTextCntlr(CTStageTextEntries& host, bool multiline);
    ~CTStageTextCntlr() override;
    CTStageTextCntlr(const CTStageTextCntlr&) = delete;
    CTStageTextCntlr& operator=(const CTStageTextCntlr&) = delete;

    bool multiline() const { return multiline_; }
    // The control, made on first use.
    ui::TextInputControl& textView();
    bool hasTextView() const { return textView_ != nullptr; }

    void beginEditing();
    void endEditing();
    bool disableInteraction() const { return disableInteraction_; }
    void setDisableInteraction(bool disable);
    bool editable();
    void setEditable(bool editable);
    bool border() const { return border_; }
    // The control's layer draws a border of a point in the border colour, or none.
    void setBorder(bool border);
    const ui::Color& borderColor() const { return borderColor_; }
    void setBorderColor(const ui::Color& color);
    bool willDispatchSoftKeyboardDeactivateEvent() const { return dispatchSoftKeyboardDeactivateEvent_; }

    // The stage view the control shows in (null takes it out); the controller pans that view.
    void setStage(CTStageView* stageView, CTStageViewController* stageController);
    CTStageView* stageView() const { return stageView_; }

    int32_t selectionStartIndex() const;
    int32_t selectionEndIndex() const;
    void setSelectionFrom(int32_t from, int32_t to);

    std::string text() const { return textView_ ? textView_->text() : std::string(); }
    // A single line stores a tab as a space.
    void setText(const std::string& text);
    void setKeyboardType(int32_t type) { textView().keyboardType = type; }
    void setReturnKeyType(int32_t type) { textView().returnKeyType = type; }
    void setTextAlignment(int32_t alignment) { textView().textAlignment = alignment; }
    void setAutocapitalizationType(int32_t type) { textView().autocapitalizationType = type; }
    void setTextColor(const ui::Color& color) { textView().textColor = color; }
    void setBackgroundColor(const ui::Color& color) { textView().backgroundColor = color; }
    void setFont(std::shared_ptr<const ui::Font> font) { textView().setFont(std::move(font)); }
    bool displayAsPassword() { return textView().secureTextEntry; }
    void setDisplayAsPassword(bool password) { textView().secureTextEntry = password; }
    void setAutoCorrect(bool autoCorrect) { textView().autocorrectionType = autoCorrect ? 2 : 1; }
    void setVisible(bool visible) { textView().setHidden(!visible); }
    // The viewport in stage-view points.
    void updateViewPort(const cg::Rect& rect);
    void clipToRect(const cg::Rect& rect);
    void removeClip();
    ui::View* clippingView() const { return clippingView_.get(); }

    const RestrictMap* restrictMap() const { return restrictMap_.get(); }
    void setRestrictMap(std::unique_ptr<RestrictMap> map);

    // The typing filter: the character limit, then the restrict map.
    bool shouldChangeTextInRange(const ui::TextRange& range, const std::u16string& replacement);

    // UIKit's calls.
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharacters(ui::TextField& field, const ui::TextRange& range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textViewShouldBeginEditing(ui::TextView& view) override;
    void textViewDidBeginEditing(ui::TextView& view) override;
    void textViewDidEndEditing(ui::TextView& view) override;
    bool textViewShouldChangeText(ui::TextView& view, const ui::TextRange& range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& view) override;
    void textViewDidChangeSelection(ui::TextView&) override {}
    void scrollViewDidScroll(ui::TextView&) override {}

private:
    // The player of the stage view the control shows in, or null off every stage.
    CTPlayer* stagePlayer() const;
    bool shouldBeginEditing();
    // Full screen that takes no input: no editing.
    bool fullScreenRefusesInput() const;
    void keyboardDidShow(const std::map<std::string, std::string>& userInfo);
    void panStageForVisibility(const cg::Rect& keyboard);
    void keyboardWillHide();
    void keyboardDidHide();
    cg::Rect convertRectToGlobal(const cg::Rect& rect) const;
    cg::Rect convertRectFromGlobal(const cg::Rect& rect) const;

    CTStageTextEntries& host_;
    const bool multiline_;
    std::unique_ptr<ui::TextInputControl> textView_;
    std::unique_ptr<ui::View> clippingView_;
    CTStageView* stageView_ = nullptr;
    CTStageViewController* stageController_ = nullptr;
    bool editable_ = true;
    bool border_ = false;
    ui::Color borderColor_ {0.5, 0.5, 0.5, 1};
    bool dispatchSoftKeyboardDeactivateEvent_ = true;
    bool softKeyboardPanningEnabled_ = true;
    bool softKeyboardOrientationChanging_ = false;
    int32_t softKeyboardDeactivateTriggerType_ = 0;
    bool disableInteraction_ = false;
    // Editing ended here and no keyboard notice came since.
    bool justResigned_ = false;
    std::unique_ptr<RestrictMap> restrictMap_;
    uint64_t observers_[4] = {};
};

} // namespace platform
