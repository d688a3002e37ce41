#include "display/PointerInput.h"

#include "display/DisplayEvents.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/HitTest.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptObjectQueries.h"

#include <algorithm>

namespace display {

namespace {

constexpr int64_t clickExpiryMs = 501;
constexpr int32_t releaseOutsideVersion = 16;
constexpr int32_t innerFirstRollVersion = 10;

// The object and its ancestors that have script objects, from the object outward.
std::vector<SObject*> interactiveChain(SObject* object)
{
    std::vector<SObject*> chain;
    for (SObject* node = object; node; node = node->parent) {
        if (node->scriptObject())
            chain.push_back(node);
    }
    return chain;
}

// Drops the outermost entries the two chains share.
void dropCommonOuter(std::vector<SObject*>& a, std::vector<SObject*>& b)
{
    while (!a.empty() && !b.empty() && a.back() == b.back()) {
        a.pop_back();
        b.pop_back();
    }
}

bool onDisplayList(const SObject* object)
{
    DisplayList* list = object->displayList();
    return list && object->isDescendantOf(list->root());
}

} // namespace

void PointerInput::send(SObject* target, const char* type, const PointerEventDetail& detail, bool bubbles)
{
    if (target && target->scriptObject())
        tree_.events().dispatchPointerEvent(target, type, bubbles, detail);
}

void PointerInput::sendToChain(const std::vector<SObject*>& chain, const char* type, bool outermostFirst, const PointerEventDetail& detail)
{
    if (outermostFirst) {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            send(*it, type, detail, false);
    } else {
        for (SObject* entry : chain)
            send(entry, type, detail, false);
    }
}

bool PointerInput::doubleClickEnabled(const SObject* target) const
{
    ScriptObjectQueries* queries = tree_.scriptQueries;
    return target && target->scriptObject() && queries && (queries->interactiveFlags(*target) & ScriptObjectQueries::DoubleClickEnabled);
}

bool PointerInput::mouseEvent(DisplayList& list, int32_t type, int32_t x, int32_t y, int32_t clickCount, int64_t nowMs)
{
    if (type != LeftStage)
        mousePosition = {x * list.pixelScale(), y * list.pixelScale()};
    SObject* hit = type == LeftStage ? nullptr : list.hitTestPointer({x, y}, 0);
    SObject* target = type == LeftStage ? list.root() : (hit ? hit : list.root());
    const int32_t version = tree_.swfVersion();
    // The event's count: -1 (the player counts) is no count an event carries.
    auto counted = [this](int32_t count) {
        PointerEventDetail detail;
        detail.point = mousePosition;
        detail.clickCount = std::max(count, 0);
        return detail;
    };
    switch (type) {
    case Down:
        pressTarget = target;
        if (clickCount >= 2 && target != lastClickTarget) {
            lastClickTarget = nullptr;
            clickCount = 1;
        }
        send(target, "mouseDown", counted(clickCount));
        return false;
    case Up: {
        SObject* pressed = pressTarget;
        const bool over = target == pressed;
        // A menu button clicks wherever the press began.
        const bool menuHit = hit && hit == target && trackAsMenu(*hit);
        int32_t count = clickCount;
        if (clickCount == -1) {
            if (target && (over || menuHit)) {
                if (target != lastClickTarget) {
                    lastClickTime = nowMs;
                    lastClickTarget = target;
                    count = 0;
                } else if (nowMs - lastClickTime <= doubleClickMs && doubleClickEnabled(target)) {
                    lastClickTime = 0;
                    lastClickTarget = nullptr;
                    count = 2;
                } else {
                    lastClickTime = nowMs;
                    count = 0;
                }
            } else {
                lastClickTime = 0;
                lastClickTarget = nullptr;
                count = 0;
            }
        } else if (!(target && count >= 2 && over && target == lastClickTarget)) {
            count = target && over && count != 0 ? 1 : 0;
        }
        send(target, "mouseUp", counted(count));
        if (version >= releaseOutsideVersion && pressed && pressed->scriptObject() && pressed != target)
            send(pressed, "releaseOutside", counted(0));
        if (target && ((over && target->scriptObject()) || menuHit)) {
            send(target, count == 2 && doubleClickEnabled(target) ? "doubleClick" : "click", counted(count));
            lastClickTarget = target;
        }
        pressTarget = nullptr;
        return false;
    }
    case RightDown:
    case MiddleDown: {
        const bool right = type == RightDown;
        SObject*& clicked = right ? rightClickTarget : middleClickTarget;
        if (clickCount >= 2 && target != clicked) {
            clicked = nullptr;
            clickCount = 1;
        }
        send(target, right ? "rightMouseDown" : "middleMouseDown", counted(clickCount));
        (right ? rightPressTarget : middlePressTarget) = target;
        return false;
    }
    case RightUp:
    case MiddleUp: {
        const bool right = type == RightUp;
        SObject*& pressed = right ? rightPressTarget : middlePressTarget;
        SObject*& clicked = right ? rightClickTarget : middleClickTarget;
        const bool onPressed = target && target == pressed;
        if (!(onPressed && clickCount >= 2 && target == clicked))
            clickCount = onPressed && clickCount != 0 ? 1 : 0;
        send(target, right ? "rightMouseUp" : "middleMouseUp", counted(clickCount));
        if (onPressed) {
            send(target, right ? "rightClick" : "middleClick", counted(0));
            clicked = target;
        }
        if (!right)
            pressed = nullptr;
        return false;
    }
    case DoubleClick:
        send(target, "doubleClick", counted(2));
        lastClickTime = 0;
        lastClickTarget = nullptr;
        return false;
    default:
        break;
    }
    if (lastClickTime && lastClickTarget && nowMs - lastClickTime >= clickExpiryMs) {
        lastClickTime = 0;
        lastClickTarget = nullptr;
    }
    if (type == Move || type == MoveWithFlag) {
        send(target, "mouseMove", counted(0));
        lastClickTime = 0;
    }
    updateHover(type == LeftStage ? nullptr : target);
    return false;
}

void PointerInput::updateHover(SObject* now)
{
    SObject* old = hoverTarget;
    if (now == old)
        return;
    std::vector<SObject*> newChain = interactiveChain(now);
    std::vector<SObject*> oldChain;
    if (old && onDisplayList(old))
        oldChain = interactiveChain(old);
    else
        oldChain = hoverChain;
    hoverChain.clear();
    const std::vector<SObject*> fullNewChain = newChain;
    dropCommonOuter(oldChain, newChain);
    const bool outermostFirst = tree_.swfVersion() < innerFirstRollVersion;
    hoverTarget = now;
    if (now)
        hoverChain = fullNewChain;
    // Leaving names where the pointer went, entering where it came from.
    PointerEventDetail leaving, entering;
    leaving.point = entering.point = mousePosition;
    leaving.related = now;
    entering.related = old;
    if (now && !old) {
        sendToChain(newChain, "rollOver", false, entering);
        send(now, "mouseOver", entering);
        return;
    }
    if (now) {
        if (old->scriptObject()) {
            send(old, "mouseOut", leaving);
            sendToChain(oldChain, "rollOut", false, leaving);
        }
        sendToChain(newChain, "rollOver", outermostFirst, entering);
        send(now, "mouseOver", entering);
        return;
    }
    if (old->scriptObject()) {
        send(old, "mouseOut", leaving);
        sendToChain(oldChain, "rollOut", outermostFirst, leaving);
    }
}

void PointerInput::overOut(TouchPoint& state, SObject* now, const OverOutNames& names, PointerEventDetail detail)
{
    SObject* old = state.target;
    if (now == old)
        return;
    std::vector<SObject*> newChain = interactiveChain(now);
    std::vector<SObject*> oldChain = old ? interactiveChain(old) : std::vector<SObject*>();
    dropCommonOuter(oldChain, newChain);
    // A primary touch takes the place of the stylus hovering over the same object.
    const bool leavesProximity = old && now && names.touch && detail.primaryTouch && proximityPoint && proximityPoint->target == old;
    detail.related = nullptr;
    if (leavesProximity) {
        send(old, "proximityOut", detail);
        proximityPoint->target = nullptr;
    }
    if (old) {
        detail.related = now;
        send(old, names.out, detail);
        for (SObject* entry : oldChain) {
            if (leavesProximity)
                send(entry, "proximityRollOut", detail, false);
            send(entry, names.rollOut, detail, false);
        }
    }
    state.target = now;
    if (now) {
        detail.related = old;
        sendToChain(newChain, names.rollOver, false, detail);
        send(now, names.over, detail);
    }
}

void PointerInput::outStep(TouchPoint& state, const OverOutNames& names, PointerEventDetail detail)
{
    SObject* current = state.target;
    if (!current)
        return;
    // Only the roll-outs name the object now under the point.
    PointerEventDetail out = detail;
    out.related = nullptr;
    send(current, names.out, out);
    if (onDisplayList(current))
        sendToChain(interactiveChain(current), names.rollOut, false, detail);
}

bool PointerInput::touchEvent(DisplayList& list, const TouchRecord& record)
{
    static constexpr OverOutNames touchNames {"touchOut", "touchRollOut", "touchRollOver", "touchOver", true};
    static constexpr OverOutNames proximityNames {"proximityOut", "proximityRollOut", "proximityRollOver", "proximityOver", false};
    SObject* hit = list.hitTestPointer({record.x, record.y}, 0);
    SObject* target = hit ? hit : list.root();
    const SPOINT position {record.x * list.pixelScale(), record.y * list.pixelScale()};
    PointerEventDetail detail;
    detail.point = position;
    detail.touch = true;
    detail.touchPointId = record.id;
    detail.primaryTouch = record.primary;
    PointerEventDetail outDetail = detail;
    outDetail.related = hit;
    const uint32_t phase = record.phase;
    if (phase & PhaseBegin) {
        TouchPoint& state = touchPoints[record.id];
        state = TouchPoint();
        state.record = record;
        state.position = position;
        state.beginTarget = target;
        send(target, "touchBegin", detail);
    }
    if (phase & PhaseProximityBegin) {
        proximityPoint = TouchPoint();
        proximityPoint->record = record;
        proximityPoint->position = position;
        send(target, "proximityBegin", detail);
    }
    if (phase & PhaseProximityMove) {
        if (!proximityPoint)
            return true;
        send(target, "proximityMove", detail);
        proximityPoint->record = record;
        proximityPoint->position = position;
        overOut(*proximityPoint, target, proximityNames, detail);
    }
    if (phase & PhaseProximityEnd) {
        if (!proximityPoint)
            return true;
        send(target, "proximityEnd", detail);
        outStep(*proximityPoint, proximityNames, outDetail);
        proximityPoint.reset();
    }
    if (phase & PhaseMove) {
        auto found = touchPoints.find(record.id);
        if (found == touchPoints.end())
            return true;
        found->second.record = record;
        found->second.position = position;
        if (record.phase == PhaseMove)
            send(target, "touchMove", detail);
        overOut(found->second, target, touchNames, detail);
    }
    if (phase & PhaseEnd) {
        auto found = touchPoints.find(record.id);
        if (found == touchPoints.end())
            return true;
        send(target, "touchEnd", detail);
        if (target == found->second.beginTarget || (hit && hit == target && trackAsMenu(*hit)))
            send(target, "touchTap", detail);
        outStep(found->second, touchNames, outDetail);
        touchPoints.erase(found);
    }
    return true;
}

bool PointerInput::gestureEvent(DisplayList& list, const GestureRecord& record)
{
    if (!record.continues || !gestureTarget) {
        SObject* hit = list.hitTestPointer({record.x, record.y}, 0);
        gestureTarget = hit ? hit : list.root();
    }
    PointerEventDetail detail;
    detail.point = {record.x * list.pixelScale(), record.y * list.pixelScale()};
    detail.gesture = &record.gesture;
    send(gestureTarget, record.name.c_str(), detail);
    return true;
}

void PointerInput::forget(const SObject* object)
{
    for (SObject** held : {&pressTarget, &lastClickTarget, &rightPressTarget, &rightClickTarget, &middlePressTarget,
                           &middleClickTarget, &hoverTarget, &focusTarget, &gestureTarget}) {
        if (*held == object)
            *held = nullptr;
    }
    hoverChain.erase(std::remove(hoverChain.begin(), hoverChain.end(), object), hoverChain.end());
    for (auto& [id, point] : touchPoints) {
        if (point.target == object)
            point.target = nullptr;
        if (point.beginTarget == object)
            point.beginTarget = nullptr;
        if (point.drag.target == object)
            point.drag = DragState();
    }
    if (proximityPoint && proximityPoint->target == object)
        proximityPoint->target = nullptr;
    if (drag.target == object)
        drag = DragState();
    dropTargets_.erase(object);
    for (auto& [dragged, targets] : dropTargets_) {
        if (targets.legacy == object)
            targets.legacy = nullptr;
        if (targets.script == object)
            targets.script = nullptr;
    }
}

} // namespace display
