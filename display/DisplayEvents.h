#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {

class DisplayList;
class SObject;

// A gesture's phase bits (1 update, 2 begin, 4 end, 8 all) and, when it is a transform, the change
// it reports; rotation in degrees.
struct GestureDetail {
    uint32_t phases = 0;
    bool transform = false;
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;
    double offsetX = 0;
    double offsetY = 0;
};

// What a pointer event carries besides its type: the pointer's place (device units), the object on
// the other side of a move between objects (or null), the click count, and for touch and stylus
// events their touch point; gesture events carry their gesture.
struct PointerEventDetail {
    SPOINT point;
    SObject* related = nullptr;
    int32_t clickCount = 0;
    bool touch = false;
    int32_t touchPointId = 0;
    bool primaryTouch = false;
    const GestureDetail* gesture = nullptr;
};

// What the display tree needs of the script side of display objects: event dispatch, the
// first-generation class constructors and clip events. The script natives implement it.
class DisplayEvents {
public:
    virtual ~DisplayEvents() = default;

    // "added", "removed", ...; to the subtree for "addedToStage" and "removedFromStage".
    virtual void dispatchEvent(SObject* target, const char* type, bool bubbles) = 0;
    virtual void dispatchToSubtree(SObject* root, const char* type) = 0;
    // A mouse, touch, stylus or gesture event of pointer input.
    virtual void dispatchPointerEvent(SObject* target, const char* type, bool bubbles, const PointerEventDetail& detail) = 0;
    virtual bool hasStageListeners(SObject* target) = 0;
    // The script object's life state (1 and 2: it may go with its node).
    virtual int scriptObjectState(SObject* target) = 0;
    // A child whose script object asks to be left out of the child index: flagged, but no stage
    // text with a live native view.
    virtual bool excludedFromChildIndex(SObject* child) = 0;
    // Runs the registered first-generation class constructor of a placed clip.
    virtual void runConstructor(SObject* node) = 0;
    // A first-generation clip event; true when a handler was queued for it.
    virtual bool dispatchClipEvent(SObject* node, uint32_t event) = 0;
    // An edit text node of first-generation content was placed: it gets the text field it shows.
    virtual void createTextObject(SObject* node) { (void)node; }
    // The node is about to be deleted: whatever the script side keys by its address must go.
    virtual void objectDestroyed(SObject* node) = 0;
    // A focus event ("focusIn", "focusOut", "keyFocusChange", "mouseFocusChange"), bubbling, with
    // its related object and key code; true when a listener cancelled a cancelable one. Until the
    // script event classes answer, a plain event that nobody cancels.
    virtual bool dispatchFocusEvent(SObject* target, const char* type, SObject* related, bool cancelable, int32_t keyCode)
    {
        (void)related, (void)cancelable, (void)keyCode;
        dispatchEvent(target, type, true);
        return false;
    }
    // First-generation focus notices: the old object's "onKillFocus" (new), the new one's
    // "onSetFocus" (old) and the "Selection" listeners' "onSetFocus" (old, new); either may be null.
    virtual void legacyFocusChanged(SObject* oldObject, SObject* newObject) { (void)oldObject, (void)newObject; }
    // The keyboard focus of the list left the object: the view showing the list keeps it as the
    // soft keyboard's last user.
    virtual void focusLeft(DisplayList& list, SObject* object) { (void)list, (void)object; }
};

} // namespace display
