// Keyboard focus: which objects take part, the order Tab visits them in, the nearest object in a
// direction, Enter on the focused button, the focus highlight and the focus notices.

#include "display/FocusNavigation.h"

#include "display/DisplayEvents.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/EditTextView.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptObjectQueries.h"
#include "display/ScriptPlayer.h"
#include "display/SubtreeWalk.h"

#include <algorithm>

namespace display {

namespace {

bool legacyBool(const SObject& o, const char* name, bool fallback)
{
    ScriptObjectQueries* queries = o.scriptQueries();
    return queries ? queries->legacyBoolProperty(o, name, fallback) : fallback;
}

constexpr int32_t focusKindTextLine = 14;
enum class FocusKey : int32_t { Tab = 9, Enter = 13, Space = 32, Left = 37, Up = 38, Right = 39, Down = 40 };

// A button's bounds are those of the state it shows.
SRECT focusBoundsOf(const SObject& object)
{
    MATRIX m;
    return object.deviceMatrix(m) ? object.subtreeBounds(m) : object.deviceBounds;
}

int32_t geometricKey(const SRECT& r)
{
    return r.xmin / 3 + 2 * r.ymin;
}

// The distance between two rectangles, squared: 0 along an axis where they overlap.
int64_t rectangleGapSquared(const SRECT& a, const SRECT& b)
{
    const int64_t dx = std::max<int64_t>({0, int64_t(b.xmin) - a.xmax, int64_t(a.xmin) - b.xmax});
    const int64_t dy = std::max<int64_t>({0, int64_t(b.ymin) - a.ymax, int64_t(a.ymin) - b.ymax});
    return dx * dx + dy * dy;
}

bool overlapsAcross(const SRECT& f, const SRECT& c, int32_t direction)
{
    if (direction == DisplayList::FocusUp || direction == DisplayList::FocusDown)
        return f.xmax >= c.xmin && f.xmin <= c.xmax;
    return f.ymax >= c.ymin && f.ymin <= c.ymax;
}

// The candidate c replaces the best so far b for a move from f in the direction.
bool winsDirection(const DisplayList::TabEntry& c, const DisplayList::TabEntry* b, const SRECT& f, int32_t direction)
{
    if (!b)
        return true;
    const bool cOverlaps = overlapsAcross(f, c.rect, direction);
    const bool bOverlaps = overlapsAcross(f, b->rect, direction);
    if (cOverlaps != bOverlaps)
        return cOverlaps;
    if (!cOverlaps && direction == DisplayList::FocusDown) {
        const bool cBelow = c.rect.ymin > f.ymax;
        const bool bBelow = b->rect.ymin > f.ymax;
        if (cBelow != bBelow)
            return !cBelow;
    }
    return rectangleGapSquared(f, c.rect) < rectangleGapSquared(f, b->rect);
}

bool actsAsButton(const SObject& object)
{
    return object.kind == SCharacter::Button || (object.kind == SCharacter::Sprite && object.hasButtonHandlers());
}

} // namespace

bool SObject::isTabEnabled(int32_t* tabIndex) const
{
    if (tabIndex)
        *tabIndex = -1;
    bool enabled = false;
    const int32_t index = aux().tabIndex;
    switch (kind) {
    case SCharacter::Button:
        enabled = legacyBool(*this, "tabEnabled", true);
        break;
    case SCharacter::EditText:
        // Unless set, input fields take the tab and dynamic ones do not.
        enabled = legacyBool(*this, "tabEnabled", !aux().editText || aux().editText->takesInput());
        break;
    case SCharacter::Sprite:
    case SCharacter::RuntimePlaceholder:
        if (hasButtonHandlers())
            enabled = legacyBool(*this, "tabEnabled", true);
        else
            enabled = (index != -1 || legacyBool(*this, "tabEnabled", false)) && legacyBool(*this, "tabEnabled", true);
        break;
    default:
        return false;
    }
    const DisplayList* list = displayList();
    if (tabIndex && !(list && list->root() == this))
        *tabIndex = index;
    return enabled;
}

int32_t collectTabObjects(SObject* container, bool& indexed, std::vector<SObject*>& list)
{
    // Reading the tab properties may run script: the walk goes on as a recursion would.
    SubtreeWalk walk(container ? container->firstChild : nullptr);
    while (SObject* child = walk.next()) {
        int32_t index = -1;
        const bool enabled = child->isTabEnabled(&index);
        if (child->aux().tabIndex != -1 && !indexed) {
            indexed = true;
            list.clear();
        }
        if (!(child->flags & SObject::Visible)) {
            walk.skipChildren();
            continue;
        }
        if (enabled && (!indexed || index != -1))
            list.push_back(child);
        const int32_t k = child->kind;
        const bool descend = k == SCharacter::Button ? false
                             : (k == SCharacter::Sprite || k == SCharacter::RuntimePlaceholder || k == SCharacter::RootPlaceholder)
                                 ? legacyBool(*child, "tabChildren", true)
                                 : true;
        if (!descend)
            walk.skipChildren();
    }
    return int32_t(list.size());
}

std::vector<DisplayList::TabEntry> DisplayList::buildTabOrder()
{
    calc();
    bool indexed = false;
    std::vector<SObject*> objects;
    objects.reserve(128);
    collectTabObjects(root_, indexed, objects);
    std::vector<TabEntry> order;
    bool fromIndex = false;
    for (SObject* object : objects) {
        TabEntry entry;
        entry.object = object;
        entry.rect = focusBoundsOf(*object);
        const int32_t index = object->aux().tabIndex;
        if (index != -1) {
            entry.key = index;
            fromIndex = true;
        } else {
            entry.key = geometricKey(entry.rect);
        }
        order.push_back(entry);
    }
    std::stable_sort(order.begin(), order.end(), [](const TabEntry& a, const TabEntry& b) { return a.key < b.key; });
    if (indexed || fromIndex) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i].key = int32_t(i);
    }
    return order;
}

std::vector<DisplayList::TabEntry> DisplayList::collectTabEntries()
{
    calc();
    bool indexed = false;
    std::vector<SObject*> objects;
    collectTabObjects(root_, indexed, objects);
    std::vector<TabEntry> entries;
    for (SObject* object : objects)
        entries.push_back({object, focusBoundsOf(*object), 0});
    return entries;
}

void DisplayList::setTabPosition(SObject* object, const SRECT& rect)
{
    lastFocusObject = object;
    lastFocusRect = rect;
}

void DisplayList::saveTabPosition()
{
    savedFocusObject = lastFocusObject;
    savedFocusRect = lastFocusRect;
}

void DisplayList::deactivateFocus(bool clearFocus)
{
    saveTabPosition();
    if (clearFocus)
        setFocus(nullptr, FocusByDeactivation);
}

class DisplayList::WatchedObject {
public:
    WatchedObject(DisplayList& list, SObject* object) : list_(list), object_(object) { list_.watchedObjects_.push_back(&object_); }
    ~WatchedObject() { list_.watchedObjects_.erase(std::find(list_.watchedObjects_.begin(), list_.watchedObjects_.end(), &object_)); }
    WatchedObject(const WatchedObject&) = delete;
    WatchedObject& operator=(const WatchedObject&) = delete;
    SObject* get() const { return object_; }

private:
    DisplayList& list_;
    SObject* object_;
};

bool DisplayList::applyFocusChange(SObject* object, bool notify)
{
    if (object == focusObject)
        return false;
    const WatchedObject next(*this, object);
    const WatchedObject left(*this, focusObject);
    if (notify)
        onSetFocus(object, false);
    if (object && !next.get())
        return false;
    focusObject = object;
    if (object)
        lastFocusObject = object;
    const EditTextView* field = left.get() && left.get()->kind == SCharacter::EditText ? left.get()->aux().editText : nullptr;
    return field && field->takesInput();
}

void DisplayList::onSetFocus(SObject* object, bool focusEventOption)
{
    if (object == legacyFocusObject || !player_)
        return;
    DisplayEvents& events = player_->events();
    const WatchedObject old(*this, legacyFocusObject);
    const WatchedObject next(*this, object);
    SObject* legacyOld = old.get() && !old.get()->isScriptVmContent() ? old.get() : nullptr;
    SObject* legacyNew = object && object->displayList() == this && !object->isScriptVmContent() ? object : nullptr;
    if (legacyOld || legacyNew)
        events.legacyFocusChanged(legacyOld, legacyNew);
    // The handlers may have removed either object from the tree.
    legacyFocusObject = next.get();
    if (old.get())
        events.focusLeft(*this, old.get());
    if (old.get() && old.get()->scriptObject())
        events.dispatchFocusEvent(old.get(), "focusOut", next.get(), false, 0);
    if (next.get() && next.get()->scriptObject())
        events.dispatchFocusEvent(next.get(), "focusIn", old.get(), false, focusEventOption ? 1 : 0);
}

bool DisplayList::focusChangeCancelled(SObject* object, int32_t reason, int32_t keyCode)
{
    if (object && object == legacyFocusObject && reason != FocusByKeyboard)
        return false;
    SObject* target = legacyFocusObject;
    if (!target) {
        if (!object || !object->scriptObject() || !object->displayList())
            return false;
        target = object->displayList()->root();
    }
    if (!target || !player_ || (reason != FocusByPointer && reason != FocusByKeyboard) || !target->scriptObject())
        return false;
    // The stage belongs to the root movie.
    const ScriptPlayer* rootMovie = player_->services().rootMovie();
    if (!(target->character ? target->isScriptVmContent() : rootMovie && rootMovie->isQS3()))
        return false;
    const char* type = reason == FocusByPointer ? "mouseFocusChange" : "keyFocusChange";
    return player_->events().dispatchFocusEvent(target, type, object, true, reason == FocusByPointer ? 0 : keyCode);
}

void DisplayList::updateFocusHighlight(SObject* object, bool down, int32_t reason)
{
    const bool checksCancel = player_ && player_->swfVersion() >= 9 && (reason < FocusByKeyboard || reason > FocusByDeactivation);
    PointerInput* pointer = player_ ? &player_->pointer : nullptr;
    if (object && object->kind == SCharacter::EditText && object->displayList() == this) {
        if (object == focusObject || (checksCancel && focusChangeCancelled(object, reason, 0)))
            return;
        applyFocusChange(object, true);
        if (focusObject)
            focusObject->modified(SObject::Changed);
        if (pointer && !lastFocusRect.isEmpty() && pointer->mousePosition.x >= lastFocusRect.xmin &&
            pointer->mousePosition.x <= lastFocusRect.xmax && pointer->mousePosition.y >= lastFocusRect.ymin &&
            pointer->mousePosition.y <= lastFocusRect.ymax)
            textPointerState = 2;
        return;
    }
    textPointerState = 0;
    if (down && focusObject) {
        if (checksCancel && focusChangeCancelled(object, reason, 0))
            return;
        applyFocusChange(nullptr, true);
    }
    if (object && (!object->character || !(object->kind == SCharacter::Button || object->kind == SCharacter::Sprite ||
                                           object->kind == SCharacter::RuntimePlaceholder)))
        return;
    const bool hadOwner = focusRectOwner;
    if (trackButton(object, down, 1).handled && hadOwner)
        invalidateFocusRect(nullptr);
    drawFocusRect(object);
    if (pointer)
        pointer->pointerState = down ? 1 : 0;
}

void DisplayList::drawFocusRect(SObject* object)
{
    const int32_t bits = object ? object->aux().auxFlags & 3 : 0;
    const bool unset = bits & SObjectAuxiliaryData::FocusRectUnset;
    if (object && ((!unset && (bits & SObjectAuxiliaryData::FocusRectOn)) || (unset && focusRectEnabled))) {
        focusRect = focusBoundsOf(*object);
        focusRectOwner = object;
        renderRoot_->invalidateRect(focusRect, true);
    } else {
        focusRect.setEmpty();
        focusRectOwner = nullptr;
    }
}

void DisplayList::redrawFocusRect(SObject* object)
{
    if (!object || object != focusedObject())
        return;
    invalidateFocusRect(nullptr);
    drawFocusRect(object);
}

void DisplayList::invalidateFocusRect(const SObject* owner)
{
    if (focusRect.isEmpty())
        return;
    // The outline is drawn where the rectangle was last set, wherever the owner went since.
    invalidateRect(focusRect);
    if (owner) {
        focusRect = owner->deviceBounds;
        invalidateRect(focusRect);
    }
}

void DisplayList::clearFocusRect()
{
    invalidateFocusRect(nullptr);
    focusRect.setEmpty();
    focusRectOwner = nullptr;
}

void DisplayList::setFocusRectEnabled(bool enabled)
{
    focusRectEnabled = enabled;
    redrawFocusRect(focusedObject());
}

void DisplayList::setFocus(SObject* object, int32_t reason, bool focusEventOption)
{
    PointerInput* pointer = player_ ? &player_->pointer : nullptr;
    updateFocusHighlight(nullptr, false, reason);
    applyFocusChange(nullptr, false);
    if (pointer)
        pointer->focusTarget = object;
    if (object)
        updateFocusHighlight(object, false, reason);
    // The object may have left the tree during the highlight: the focus target forgets it then.
    SObject* position = pointer ? pointer->focusTarget : object;
    lastFocusObject = position;
    if (!position || position->kind == focusKindTextLine)
        lastFocusRect.setEmpty();
    else
        lastFocusRect = focusBoundsOf(*position);
    onSetFocus(position, focusEventOption);
    if (pointer)
        pointer->pointerState = -1;
}

void DisplayList::tabToNext(bool backward, int32_t* out)
{
    if (out)
        *out = 0;
    const int32_t version = player_ ? player_->swfVersion() : 0;
    const int32_t keyCode = player_ ? player_->pointer.lastKeyCode : 0;
    if (focusObject)
        setTabPosition(focusObject, focusBoundsOf(*focusObject));
    int32_t key = -1;
    if (version >= 9) {
        const int32_t P = pixelScale();
        key = -10 * P / 3 - 20 * P;
    }
    if (lastFocusObject)
        key = lastFocusObject->aux().tabIndex != -1 ? lastFocusObject->aux().tabIndex : geometricKey(lastFocusRect);
    if (version <= 8)
        updateFocusHighlight(nullptr, false, FocusByKeyboard);
    const std::vector<TabEntry> order = buildTabOrder();
    if (order.empty()) {
        lastFocusObject = nullptr;
        if (out)
            *out = backward ? -1 : 1;
        if (version >= 9 && !focusChangeCancelled(nullptr, FocusByKeyboard, keyCode))
            updateFocusHighlight(nullptr, false, FocusByKeyboard);
        return;
    }
    const int32_t n = int32_t(order.size());
    if (lastFocusObject && lastFocusObject->aux().tabIndex != -1) {
        for (const TabEntry& entry : order) {
            if (entry.object == lastFocusObject)
                key = entry.key;
        }
    }
    int32_t chosen = -1;
    auto ranOff = [&](int32_t code, int32_t wrapTo) {
        if (out)
            *out = code;
        else
            chosen = wrapTo;
    };
    if (backward) {
        if (key == -1) {
            chosen = n - 1;
        } else {
            for (int32_t i = 0; i < n; ++i) {
                if (order[i].key < key)
                    chosen = i;
            }
            if (chosen == -1)
                ranOff(-1, n - 1);
        }
        if (chosen != -1 && order[chosen].object == lastFocusObject) {
            if (chosen == 0) {
                chosen = -1;
                ranOff(-1, n - 1);
            } else {
                --chosen;
            }
        }
    } else {
        for (int32_t i = 0; i < n && chosen == -1; ++i) {
            if (order[i].key > key)
                chosen = i;
        }
        if (chosen == -1)
            ranOff(1, 0);
        if (chosen != -1 && order[chosen].object == lastFocusObject) {
            if (chosen == n - 1) {
                chosen = -1;
                ranOff(1, 0);
            } else {
                ++chosen;
            }
        }
    }
    if (version >= 9) {
        if (focusChangeCancelled(chosen != -1 ? order[chosen].object : nullptr, FocusByKeyboard, keyCode)) {
            if (out)
                *out = 0;
            return;
        }
        updateFocusHighlight(nullptr, false, FocusByKeyboard);
    }
    if ((!out || *out == 0) && chosen != -1) {
        setTabPosition(order[chosen].object, order[chosen].rect);
        setFocus(order[chosen].object, FocusByKeyboard);
    }
}

void DisplayList::moveFocusInDirection(int32_t direction)
{
    const int32_t version = player_ ? player_->swfVersion() : 0;
    const int32_t keyCode = player_ ? player_->pointer.lastKeyCode : 0;
    if (version <= 8)
        updateFocusHighlight(nullptr, false, FocusByKeyboard);
    std::vector<TabEntry> entries;
    if (lastFocusObject)
        entries = collectTabEntries();
    const TabEntry* best[4] = {};
    const SRECT f = lastFocusRect;
    for (const TabEntry& c : entries) {
        if (c.object == lastFocusObject)
            continue;
        const bool lies[4] = {c.rect.ymax < f.ymax, c.rect.ymax > f.ymax, c.rect.xmax > f.xmax, c.rect.xmin < f.xmin};
        for (int32_t d = 0; d < 4; ++d) {
            if (lies[d] && winsDirection(c, best[d], f, d))
                best[d] = &c;
        }
    }
    if (direction < FocusUp || direction > FocusLeft)
        return;
    if (const TabEntry* next = best[direction]) {
        if (version >= 9) {
            if (focusChangeCancelled(next->object, FocusByKeyboard, keyCode))
                return;
            updateFocusHighlight(nullptr, false, FocusByKeyboard);
        }
        setTabPosition(next->object, next->rect);
    } else if (!lastFocusObject || version >= 9) {
        return;
    }
    setFocus(lastFocusObject, FocusByKeyboard);
}

bool DisplayList::activateFocused()
{
    SObject* position = lastFocusObject;
    bool pressed = false;
    if (position && position->character && actsAsButton(*position)) {
        updateFocusHighlight(position, true, FocusByActivation);
        updateFocusHighlight(position, false, FocusByActivation);
        if (player_ && lastFocusObject == position && position->scriptObject()) {
            PointerEventDetail atPointer;
            atPointer.point = player_->pointer.mousePosition;
            player_->events().dispatchPointerEvent(position, "click", true, atPointer);
        }
        pressed = true;
    }
    if (player_)
        player_->pointer.pointerState = -1;
    return pressed;
}

void DisplayList::resyncTabPosition()
{
    for (const TabEntry& entry : collectTabEntries()) {
        if (entry.rect == lastFocusRect) {
            if (entry.object != lastFocusObject)
                setTabPosition(entry.object, entry.rect);
            return;
        }
    }
    setTabPosition(nullptr, {0, 0, 0, 0});
    tabToNext(false, nullptr);
}

bool DisplayList::focusIsEditableText() const
{
    const SObject* field = activeTextField();
    return field && field->aux().editText && field->aux().editText->takesInput();
}

bool DisplayList::handleFocusKey(int32_t keyCode, bool shift, int32_t* out)
{
    if (out)
        *out = 0;
    if (player_)
        player_->pointer.lastKeyCode = keyCode;
    const FocusKey key = FocusKey(keyCode);
    switch (key) {
    case FocusKey::Tab:
        if (!lastFocusObject && savedFocusObject)
            setTabPosition(savedFocusObject, savedFocusRect);
        saveTabPosition();
        tabToNext(shift, out);
        return true;
    case FocusKey::Up:
    case FocusKey::Down:
    case FocusKey::Right:
    case FocusKey::Left:
    case FocusKey::Enter:
    case FocusKey::Space:
        break;
    default:
        return false;
    }
    // The other keys act only on a tab position that no object holds as the focus.
    if (!lastFocusObject || focusObject || focusRect.isEmpty())
        return true;
    saveTabPosition();
    if (key == FocusKey::Enter || key == FocusKey::Space) {
        activateFocused();
        if (!player_ || player_->swfVersion() < 9 || (lastFocusObject && lastFocusObject->isTabEnabled(nullptr)))
            resyncTabPosition();
        return true;
    }
    moveFocusInDirection(key == FocusKey::Up ? FocusUp : key == FocusKey::Down ? FocusDown : key == FocusKey::Right ? FocusRight : FocusLeft);
    return true;
}

} // namespace display
