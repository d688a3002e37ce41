#pragma once

#include "api/natives/display/DisplayObject.h"

namespace api {

// The native half of SimpleButton: the four state objects and the swap of the shown one when the
// display list moves the button to another state (1 up, 2 over, 3 down, 4 over while pressed
// outside). The button's switches are kept here, where pointer input reads them.
class SimpleButtonObject : public DisplayObject {
public:
    SimpleButtonObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SimpleButtonObject() override;

    vm::VMObject* upState() const { return up_; }
    // A new object for the state shown now is shown at once.
    void setUpState(vm::VMObject* state);
    vm::VMObject* overState() const { return over_; }
    void setOverState(vm::VMObject* state);
    vm::VMObject* downState() const { return down_; }
    void setDownState(vm::VMObject* state);
    vm::VMObject* hitTestState() const { return hitTest_; }
    void setHitTestState(vm::VMObject* state);

    bool useHandCursor() const { return useHandCursor_; }
    void setUseHandCursor(bool value) { useHandCursor_ = value; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool value) { enabled_ = value; }
    // The definition's TrackAsMenu flag until script sets it.
    bool trackAsMenu() const;
    void setTrackAsMenu(bool value) { trackAsMenu_ = value ? 1 : 0; }
    bool tabEnabled() const { return tabEnabled_; }
    void setTabEnabled(bool value) { tabEnabled_ = value; }
    // The player's one button sound transform, as a new SoundTransform.
    vm::VMObject* soundTransform();
    // TypeError 2007 "sndTransform" for null; every button then reads the new transform.
    void setSoundTransform(vm::VMObject* transform);
    // Shows the up state unless it is shown already.
    void updateButton();
    // The script constructor: a button the timeline placed builds its states from its records;
    // otherwise each state given is set. Then the up state is shown.
    void construct(vm::VMObject* up, vm::VMObject* over, vm::VMObject* down, vm::VMObject* hitTest);

    // The display list shows the state: the state's object becomes the button's only child.
    // Script errors of the added and removed listeners are reported as uncaught.
    void showState(int32_t state);
    DisplayObject* stateObject(int32_t state) const;

private:
    // Each state becomes the one object its records place, or a Sprite holding them (empty for a
    // state without records). VerifyError 1107 for records cut short.
    void buildStatesFromRecords();
    void replaceState(DisplayObject** slot, vm::VMObject* value, int32_t shownIn, int32_t alsoShownIn);

    DisplayObject* up_ = nullptr;
    DisplayObject* over_ = nullptr;
    DisplayObject* down_ = nullptr;
    DisplayObject* hitTest_ = nullptr;
    bool useHandCursor_ = true;
    bool enabled_ = true;
    bool tabEnabled_ = true;
    // -1 until set from script.
    int8_t trackAsMenu_ = -1;
};

} // namespace api
