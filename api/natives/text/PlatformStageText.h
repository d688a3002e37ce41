#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vm {
class VMObject;
}

namespace api {

// What the host of a native text control calls back into: the StageText script object, whose
// events these become. Every event is on the StageText and bubbles never.
class StageTextCallback {
public:
    virtual ~StageTextCallback() = default;
    // Editing began (true) or ended (false).
    virtual void onFocusIn(bool began) = 0;
    virtual void onChange() = 0;
    // True when script cancelled it.
    virtual bool onSoftKeyboardActivating() = 0;
    // The keyboard's area in pixels.
    virtual void onSoftKeyboardActivate(const display::SRECT& pixels) = 0;
    // Null reads "contentTriggered".
    virtual void onSoftKeyboardDeactivate(const char* triggerType) = 0;
    // True when script cancelled the key down.
    virtual bool onKeyEvent(int32_t charCode, int32_t keyCode, int32_t location, bool down) = 0;
    virtual void onComplete() = 0;
};

// The platform half of a StageText, made by init: it keeps what script set and takes it to the
// native control. This one is a platform's without native controls: it keeps the values, shows
// nothing and draws nothing.
class PlatformStageText {
public:
    // What the natives changed, for a platform to take to its control.
    enum class Change {
        text, font, background, backgroundColor, border, borderColor, restrict, returnKeyLabel, textAlign, softKeyboardType,
        autoCapitalize, displayAsPassword, autoCorrect, visible, maxChars
    };

    explicit PlatformStageText(StageTextCallback& callback) : callback(callback) {}
    virtual ~PlatformStageText() = default;
    PlatformStageText(const PlatformStageText&) = delete;
    PlatformStageText& operator=(const PlatformStageText&) = delete;

    virtual void changed(Change) {}
    // The control's own answers.
    virtual std::u16string currentText() { return text; }
    virtual bool editable() { return editable_; }
    virtual void setEditable(bool editable) { editable_ = editable; }
    virtual int32_t selectionAnchorIndex() { return selectionAnchor; }
    virtual int32_t selectionActiveIndex() { return selectionActive; }
    virtual void selectRange(int32_t anchor, int32_t active)
    {
        selectionAnchor = anchor;
        selectionActive = active;
    }
    virtual void assignFocus() { editing = true; }
    virtual void endEditing() { editing = false; }
    virtual void setDisableInteraction(bool) {}
    // A soft-keyboard deactivate event is still to come from the control.
    virtual bool willDispatchSoftKeyboardDeactivate() { return false; }
    virtual void addToStage(vm::VMObject*) {}
    virtual void removeFromStage(vm::VMObject*) {}
    // The viewport in stage pixels; "complete" follows.
    virtual void setViewPort(vm::VMObject* stage, const display::SRECT& pixels);
    // False when nothing was drawn.
    virtual bool drawViewPortToBitmapData(vm::VMObject*) { return false; }
    virtual void clipToRect(const display::SRECT&) {}
    virtual void removeClip() {}

    StageTextCallback& callback;
    std::u16string text;
    std::u16string fontFamily;
    std::u16string locale;
    std::optional<std::u16string> restrict;
    display::SRECT viewport;
    int32_t fontSize = 0;
    uint32_t color = 0xFF000000u;
    uint32_t backgroundColor = 0xFFFFFFFFu;
    uint32_t borderColor = 0xFF000000u;
    int32_t maxChars = 0;
    int32_t returnKeyLabel = 0;
    int32_t textAlign = 4;
    int32_t softKeyboardType = 0;
    int32_t autoCapitalize = 0;
    bool bold = false;
    bool italic = false;
    bool background = false;
    bool border = false;
    bool displayAsPassword = false;
    bool autoCorrect = false;
    bool visible = false;
    bool editing = false;
    int32_t selectionAnchor = -1;
    int32_t selectionActive = -1;

private:
    bool editable_ = false;
};

} // namespace api
