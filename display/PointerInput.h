#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <map>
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
    enum TouchPhase : uint32_t { PhaseMove = 1, PhaseBegin = 2, PhaseEnd = 4 };
    // A second click on the same object within this many milliseconds is a double click.
    static constexpr int64_t doubleClickMs = 499;

    struct TouchRecord {
        int32_t id = 0;
        bool primary = false;
        int32_t x = 0;
        int32_t y = 0;
        uint32_t phase = 0;
    };
    struct TouchPoint {
        SObject* target = nullptr;
        SObject* beginTarget = nullptr;
        TouchRecord record;
    };

    explicit PointerInput(DisplayTree& tree) : tree_(tree) {}

    // x and y in view pixels; clickCount -1 lets the player count clicks. nowMs is the player clock.
    bool mouseEvent(DisplayList& list, int32_t type, int32_t x, int32_t y, int32_t clickCount, int64_t nowMs);
    bool touchEvent(DisplayList& list, const TouchRecord& record);
    void forget(const SObject* object);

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

private:
    void send(SObject* target, const char* type, bool bubbles = true);
    void sendToChain(const std::vector<SObject*>& chain, const char* type, bool outermostFirst);
    void updateHover(SObject* target, int64_t nowMs);
    void touchOverOut(TouchPoint& state, SObject* target);
    bool doubleClickEnabled(const SObject* target) const;

    DisplayTree& tree_;
};

} // namespace display
