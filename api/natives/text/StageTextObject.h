#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/text/PlatformStageText.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace player {
class PlayerToplevel;
}

namespace api {

// The implementation display object's side of its link to the object that made it.
class StageTextImplLink {
public:
    virtual ~StageTextImplLink() = default;
    virtual void forgetStageText() = 0;
};

// The native half of one native text input object: created only in the primordial player, with no
// host, no implementation object and an unset viewport; torn down (by dispose) stage first, then
// host, then implementation link. Every native but the viewport and stage getters and multiline raises Error
// 3694 once the host is gone.
class StageTextObject : public EventDispatcherObject, public StageTextCallback {
public:
    // An edge never set: while any edge holds it, the viewport reads as 0, 0, 0, 0.
    static constexpr double kUnsetEdge = 134217727.0;

    // Before the instance is allocated: IllegalOperationError 3731 outside the primordial player.
    static void checkCreation(player::PlayerToplevel* toplevel);

    StageTextObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageTextObject() override;

    // init: the implementation object (with its link back) and the host.
    void attach(vm::VMObject* implementation, StageTextImplLink* link, std::unique_ptr<PlatformStageText> host, bool multiline);
    // The stage setter of the natives; teardown takes the object off its stage with null.
    virtual void setStage(vm::VMObject* stage);

    void setViewport(double left, double top, double right, double bottom);
    // Left, top, right, bottom as stored, or all 0 while unset.
    std::array<double, 4> viewport() const;
    bool viewportSet() const;
    bool multiline() const { return multiline_; }
    PlatformStageText* host() const { return host_.get(); }
    vm::VMObject* implementation() const { return implementation_; }

    // dispose's work: stage, host, implementation link, viewport, multiline.
    void teardown();

    // --- natives ---
    // A null options object counts as default options.
    void init(vm::VMObject* initOptions);
    bool get_editable();
    void set_editable(bool value);
    vm::String* get_text();
    void set_text(vm::String* value);
    vm::String* get_fontFamily();
    void set_fontFamily(vm::String* value);
    vm::String* get_locale();
    void set_locale(vm::String* value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    // Stored with full alpha, read as the low 24 bits.
    uint32_t get_color();
    void set_color(uint32_t value);
    // The word properties: any other word (null too) is ArgumentError 2008 naming the property.
    vm::String* get_fontWeight();
    void set_fontWeight(vm::String* value);
    vm::String* get_fontPosture();
    void set_fontPosture(vm::String* value);
    vm::String* get_returnKeyLabel();
    void set_returnKeyLabel(vm::String* value);
    vm::String* get_textAlign();
    void set_textAlign(vm::String* value);
    vm::String* get_softKeyboardType();
    void set_softKeyboardType(vm::String* value);
    vm::String* get_autoCapitalize();
    void set_autoCapitalize(vm::String* value);
    bool get_displayAsPassword();
    void set_displayAsPassword(bool value);
    bool get_autoCorrect();
    void set_autoCorrect(bool value);
    bool get_visible();
    void set_visible(bool value);
    int32_t get_maxChars();
    void set_maxChars(int32_t value);
    // Null clears it; any string, the empty one too, sets it.
    vm::String* get_restrict();
    void set_restrict(vm::String* value);
    bool get_multiline() { return multiline_; }
    int32_t get_selectionAnchorIndex();
    int32_t get_selectionActiveIndex();
    void selectRange(int32_t anchorIndex, int32_t activeIndex);
    // Only an editable control whose sprite is on a stage takes the focus.
    void assignFocus();
    vm::VMObject* get_stage();
    void set_stage(vm::VMObject* stage);
    vm::VMObject* get_viewPort();
    // TypeError 2007 for null; ArgumentError 2004 for a non-finite value or a negative size,
    // 2006 for an edge outside -8192..8191. A changed viewport is followed by "complete".
    void set_viewPort(vm::VMObject* rectangle);
    // ArgumentError 2004 unless the bitmap has the viewport's size, or that size times the stage's
    // contents scale; the platform draws the control into it.
    void drawViewPortToBitmapData(vm::VMObject* bitmap);
    void dispose();

    // --- the control's side ---
    void onFocusIn(bool began) override;
    void onChange() override;
    bool onSoftKeyboardActivating() override;
    void onSoftKeyboardActivate(const display::SRECT& pixels) override;
    void onSoftKeyboardDeactivate(const char* triggerType) override;
    bool onKeyEvent(int32_t charCode, int32_t keyCode, int32_t location, bool down) override;
    void onComplete() override;
    // The stage was laid out anew: the viewport as its getter reads goes to the host again.
    void stageLayoutChanged();
    // The stage's display state changed: a full screen that takes no input disables the control.
    void displayStateChanged();
    // The sprite's focus went elsewhere: editing ends, then "focusOut" here.
    void focusLeft();
    // SoftKeyboardEvents here, neither bubbling; activating is cancelable and answers whether it
    // was cancelled. A null trigger type reads "contentTriggered".
    bool softKeyboardEvent(const char* type, bool cancelable, vm::String* triggerType);

private:
    PlatformStageText& usable();
    void forgetImplementation();
    vm::String* string(const std::u16string& units);
    vm::VMObject* stageOfImplementation();
    display::SRECT viewportPixels() const;
    // The stage's softKeyboardRect, from pixels (all zero for an empty rectangle).
    void setKeyboardRect(const display::SRECT& pixels);

    vm::VMObject* implementation_ = nullptr;
    StageTextImplLink* implementationLink_ = nullptr;
    std::unique_ptr<PlatformStageText> host_;
    std::array<double, 4> viewport_;
    bool multiline_ = false;
};

} // namespace api
