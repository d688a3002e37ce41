#pragma once

#include "display/Geometry.h"
#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/TextControls.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace text {
class RichEdit;
}

namespace platform {

class CTPlayer;
class CTStageView;
namespace coreplayer {
class View;
}

// What the edit controller needs from the text fields' display objects and script objects, the
// display list, the View's soft-keyboard events and the stage view controller's panning. The
// layers above the shell implement it.
class TextEditServices
{
public:
    virtual ~TextEditServices() = default;

    // The View's display list's active text field, or null.
    virtual text::RichEdit* focusedEditText(coreplayer::View& view) = 0;
    // The field's bounds in stage twips.
    virtual display::SRECT boundsInStage(text::RichEdit& field) = 0;
    // The products of the horizontal and vertical scales of the field's display object and its
    // parents below the root; false when there is no such object.
    virtual bool scaleProducts(text::RichEdit& field, double& x, double& y) = 0;
    // The field's display object changed.
    virtual void markChanged(text::RichEdit& field) = 0;
    // "change" on the field's script object; false without one.
    virtual bool dispatchChange(text::RichEdit& field) = 0;
    // The running code's compatibility switch for content of the format version.
    virtual bool compatibility(int32_t formatVersion) = 0;
    // The lowest content API level of the player.
    virtual int32_t lowestContentApiLevel() = 0;
    virtual bool usingGPUFullScreenScaling(coreplayer::View& view) = 0;
    // The face of a font name for the bold and italic bits (the name itself when none).
    virtual std::string styledFontName(const std::string& name, bool bold, bool italic) = 0;

    // The View's soft-keyboard events: 0 deactivate, 1 activate, 2 activating. True when script
    // cancelled the event.
    virtual bool softKeyboardEvent(coreplayer::View& view, int32_t kind, const display::SRECT& pixels, bool userTriggered) = 0;
    virtual void softKeyboardHidden(coreplayer::View& view) = 0;
    // The View's soft-keyboard target exists and needs the keyboard.
    virtual bool softKeyboardTargetNeedsKeyboard(coreplayer::View& view) = 0;
    // No text cursor and no text focus in the View's display list.
    virtual void removeTextFocus(coreplayer::View& view) = 0;

    // The stage view's side: editing begins; the controller pans the stage so the field shows.
    virtual void willBeginEditing(text::RichEdit& field) = 0;
    virtual void scrollRectIntoView(const cg::Rect& rect, const cg::Rect& viewRect) = 0;
};

// Lays a native text control over the focused text field of the stage, brings up the keyboard and
// copies every change back into the field.
class TextEditController final : public ui::TextFieldDelegate, public ui::TextViewDelegate
{
public:
    static constexpr int32_t kMultiline = 0x20;
    static constexpr int32_t kPassword = 0x10;
    static constexpr int32_t kEditingSession = 0x20000;
    static constexpr double kClearButtonMinWidth = 80;

    // initWithStageView:. The player is the stage view's, else (a stage view that only shows the
    // stage, as in a run) the given View's.
    TextEditController(CTStageView& stageView, TextEditServices& services, coreplayer::View* view = nullptr);
    ~TextEditController() override;
    TextEditController(const TextEditController&) = delete;
    TextEditController& operator=(const TextEditController&) = delete;

    bool showSoftKeyboard(bool show);
    bool isKeyboardActive() const { return isKeyboardActive_; }
    bool isTouchPointInsideSoftKeyboardViewArea(const cg::Point& point) const;
    void scrollEditTextIntoView();
    void onFocusEditText(bool) {}
    void onEditTextGlobalBoundsChanged(text::RichEdit* field, const display::SRECT& globalBounds);
    bool editTextNeedsNewGlobalBounds(text::RichEdit* field) const { return field && field == focusedRichEdit_; }
    void onEditTextSelectionChanged(bool fromNative);
    bool isEnvironmentPreventingChange() const;
    text::RichEdit* focusedEditText(coreplayer::View* view) const;
    std::shared_ptr<const ui::Font> getTextFont() const { return textFont_; }
    double getFullScreenRectScaleFactor(bool& applies) const;

    // UIKit's calls.
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidChange();
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharacters(ui::TextField& field, const ui::TextRange& range, const std::string& replacement) override;
    void textViewDidBeginEditing(ui::TextView& view) override;
    void textViewDidEndEditing(ui::TextView& view) override;
    bool textViewShouldChangeText(ui::TextView& view, const ui::TextRange& range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& view) override;
    void textViewDidChangeSelection(ui::TextView& view) override;
    void scrollViewDidScroll(ui::TextView& view) override;

    // The controls, made on first use.
    ui::TextField& textInputField();
    ui::TextView& textInputView();
    bool hasTextInputField() const { return textInputField_ != nullptr; }
    bool hasTextInputView() const { return textInputView_ != nullptr; }

    // The session state, read by its tests.
    text::RichEdit* focusedRichEdit() const { return focusedRichEdit_; }
    bool hasEditFieldObject() const { return editFieldObject_ != nullptr; }
    double cachedKeyboardHeight() const { return cachedKeyboardHeight_; }
    const cg::Rect& cachedEditFieldBounds() const { return cachedEditFieldBounds_; }
    int32_t triggerType() const { return triggerType_; }

    // Geometry, public for its tests.
    cg::Size scaleFactor() const;
    cg::Rect convertTwipsToPixels(const display::SRECT& twips) const;

private:
    class ZeroBottomInsetTextView;

    CTPlayer* player() const;
    coreplayer::View* view() const;
    // The entry protocol into the stage view's player; false when refused or aborted.
    bool enter(const std::function<void()>& work) const;

    cg::Rect editFieldBounds(text::RichEdit& field) const;
    double editFieldFontSize(text::RichEdit& field) const;
    std::shared_ptr<const ui::Font> editFieldFont(text::RichEdit& field) const;
    static ui::Color editFieldTextColor(text::RichEdit& field);
    static ui::TextRange editFieldSelection(const text::RichEdit& field);
    static int32_t editFieldTextAlignment(const text::RichEdit& field);
    cg::Point textFieldGutterPoint(text::RichEdit& field) const;
    void setNativeEditorFrame(const cg::Rect& rect, text::RichEdit& field);
    bool setTextAndDispatchEvents(const std::string& text);
    void startEditingSession(bool multiline);
    void endEditingSession(bool multiline);
    void adjustSkellanTextScroll(text::RichEdit* field);
    bool shouldChange(ui::TextInputControl& control, const ui::TextRange& range, const std::string& replacement);
    bool selectsWholeText(const text::RichEdit& field, int64_t controlLength) const;
    void keyboardDidShow(const std::map<std::string, std::string>& userInfo);
    void keyboardWillHide();
    void keyboardDidHide();
    // What both controls start with: black system text on clear, hidden, no capitals, clipped,
    // over the stage.
    void setUpControl(ui::TextInputControl& control);

    CTStageView& stageView_;
    TextEditServices& services_;
    coreplayer::View* playerView_;
    std::unique_ptr<ui::TextField> textInputField_;
    std::unique_ptr<ui::TextView> textInputView_;
    bool isKeyboardActive_ = false;
    bool controllerShouldPan_ = false;
    bool suppressSelectionChange_ = false;
    double textInputViewLeftMargin_ = 0;
    double textInputViewTopMargin_ = 0;
    bool softKeyboardPanningEnabled_ = true;
    bool softKeyboardHidingPanningEnabled_ = true;
    double cachedKeyboardHeight_ = 0;
    double cachedKeyboardWidth_ = 0;
    int32_t editFieldMaxChars_ = 0;
    cg::Rect cachedEditFieldBounds_;
    ui::TextRange selectionRange_;
    text::RichEdit* focusedRichEdit_ = nullptr;
    bool editSessionEnded_ = false;
    std::shared_ptr<const ui::Font> textFont_;
    // The field the session opened for; a session whose field went away sees a null here.
    text::RichEdit* editFieldObject_ = nullptr;
    bool keyboardHideOnOrientationChange_ = false;
    bool isOrientationChanged_ = false;
    int32_t triggerType_ = 0;
    uint64_t observers_[3] = {};
};

} // namespace platform
