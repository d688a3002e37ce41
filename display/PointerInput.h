#pragma once

#include "display/DisplayEvents.h"
#include "display/Geometry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace display {

class DisplayList;
class DisplayTree;
class SObject;

// What the player keeps between pointer calls: the pressed object, the last click for double
// clicks, the object under the pointer with its ancestors for roll-overs, and the live touch
// points. Finds each call's target on a display list and sends the script events in order. Every
// object held here is forgotten when it leaves the tree.
class PointerInput {
public:
    enum MouseType : int32_t {
        Move = 1, Recheck = 2, Down = 3, Up = 4, LeftStage = 5, RightDown = 6, RightUp = 7, MiddleDown = 8, MiddleUp = 9,
        DoubleClick = 10, MoveWithFlag = 11,
    };
    enum TouchPhase : uint32_t {
        PhaseMove = 1, PhaseBegin = 2, PhaseEnd = 4, PhaseProximityMove = 8, PhaseProximityBegin = 0x10, PhaseProximityEnd = 0x20,
    };
    // A second click on the same object within this many milliseconds is a double click.
    static constexpr int64_t doubleClickMs = 499;

    struct TouchRecord {
        int32_t id = 0;
        bool primary = false;
        int32_t x = 0;
        int32_t y = 0;
        uint32_t phase = 0;
    };
    // A drag: the object that follows the pointer, the pointer position its movement is measured
    // from (device units) and the bounds of its position in its parent's twips (empty: none).
    struct DragState {
        SObject* target = nullptr;
        bool dragging = false;
        SPOINT offset;
        SRECT bounds;
    };
    struct TouchPoint {
        SObject* target = nullptr;
        SObject* beginTarget = nullptr;
        TouchRecord record;
        // The record's position in device units.
        SPOINT position;
        DragState drag;
    };

    // A gesture as the view reports it: its event name, the view point (pixels), whether it
    // goes on from the previous record (it then keeps its target), and its phases and transform.
    struct GestureRecord {
        std::string name;
        int32_t x = 0;
        int32_t y = 0;
        bool continues = false;
        GestureDetail gesture;
    };

    explicit PointerInput(DisplayTree& tree) : tree_(tree) {}

    // x and y in view pixels; clickCount -1 lets the player count clicks. nowMs is the player clock.
    bool mouseEvent(DisplayList& list, int32_t type, int32_t x, int32_t y, int32_t clickCount, int64_t nowMs);
    // Touch begin, move and end, and the stylus entering, moving in and leaving proximity.
    bool touchEvent(DisplayList& list, const TouchRecord& record);
    bool gestureEvent(DisplayList& list, const GestureRecord& record);
    void forget(const SObject* object);

    // The object starts following the pointer; the bounds are pixels in any corner order. A new
    // drag replaces the old one without a word to the old object.
    void startDrag(SObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Ends the drag; the drop target is brought up to date first unless the player is paused.
    void stopDrag(bool updateTarget = true);
    // Moves the dragged object for a pointer at point (device units). When the bounds stop it,
    // point is written back as the pointer position of the place where it stopped.
    void doDrag(SPOINT& point);
    // The object under the pointer beneath the dragged one.
    void updateDropTarget();
    // The same for the drag of one touch point; false when the touch point drags nothing.
    bool startTouchDrag(int32_t touchId, SObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right,
                        int32_t bottom);
    void stopTouchDrag(int32_t touchId, bool updateTarget = true);
    bool doTouchDrag(int32_t touchId, SPOINT& point);
    // The first-generation drop target of a dragged clip: the named clip whose timeline holds
    // the object under it, or null.
    SObject* legacyDropTarget(const SObject* dragged) const;
    // The script drop target of a dragged object: the object with a script object found under it
    // by the last search, or null. It outlives the drag, as scripts read it after stopDrag.
    SObject* scriptDropTarget(const SObject* dragged) const;

    // Stage point (device units) into the object's coordinates (twips) through its parents and,
    // with includeStage, the stage matrix; below a 3-D object, through that object's plane.
    // Unchanged when the matrices cannot be inverted.
    static void globalToLocal(const SObject& object, SPOINT& point, bool includeStage);
    // The first object with a 3-D transform from the object (itself included) up to its list's
    // root, with the matrix from the object's twips to that object's; null when there is none.
    static const SObject* planeAbove(const SObject& object, MATRIX& toPlane);
    // The inverse: object twips to the stage (device units with toView, else the root's twips).
    static void localToGlobal(const SObject& object, SPOINT& point, bool toView);

    SObject* pressTarget = nullptr;
    SObject* lastClickTarget = nullptr;
    int64_t lastClickTime = 0;
    SObject* rightPressTarget = nullptr;
    SObject* rightClickTarget = nullptr;
    SObject* middlePressTarget = nullptr;
    SObject* middleClickTarget = nullptr;
    SObject* hoverTarget = nullptr;
    std::vector<SObject*> hoverChain;
    std::map<int32_t, TouchPoint> touchPoints;
    // The stylus while it is in proximity.
    std::optional<TouchPoint> proximityPoint;
    SObject* gestureTarget = nullptr;
    // The last pointer position (device units).
    SPOINT mousePosition;
    DragState drag;
    // The object given to the last focus entry call; -1 unknown, 0 up, 1 down for the pointer
    // state the focus tracker left; the key code of the key that moves the focus.
    SObject* focusTarget = nullptr;
    int32_t pointerState = -1;
    int32_t lastKeyCode = 0;

private:
    void send(SObject* target, const char* type, const PointerEventDetail& detail, bool bubbles = true);
    // Roll events: to every entry of the chain, not bubbling.
    void sendToChain(const std::vector<SObject*>& chain, const char* type, bool outermostFirst, const PointerEventDetail& detail);
    void updateHover(SObject* target);
    // The names of one kind of over/out events: touch or proximity.
    struct OverOutNames {
        const char* out;
        const char* rollOut;
        const char* rollOver;
        const char* over;
        bool touch;
    };
    void overOut(TouchPoint& state, SObject* target, const OverOutNames& names, PointerEventDetail detail);
    // detail.related is the object now under the point, named by the roll-outs.
    void outStep(TouchPoint& state, const OverOutNames& names, PointerEventDetail detail);
    bool doubleClickEnabled(const SObject* target) const;
    // Runs f with the touch point's drag in the place of the mouse drag.
    template <typename F>
    void withTouchDrag(TouchPoint& point, F f);

    DisplayTree& tree_;
    struct DropTargets {
        SObject* legacy = nullptr;
        SObject* script = nullptr;
    };
    std::map<const SObject*, DropTargets> dropTargets_;
};

} // namespace display
