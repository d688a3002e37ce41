// Dragging: the mouse drag and one drag per touch point, the drop target under the dragged
// object, and the stage-to-object point mapping they rely on.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Layer3DProjector.h"
#include "display/PointerInput.h"
#include "display/SObject.h"
#include "display/ScriptThread.h"

#include <algorithm>

namespace display {

namespace {

constexpr int32_t twipsPerPixel = 20;

SRECT dragBoundsOf(bool hasBounds, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    SRECT bounds;
    if (hasBounds) {
        bounds.xmin = std::min(left, right) * twipsPerPixel;
        bounds.xmax = std::max(left, right) * twipsPerPixel;
        bounds.ymin = std::min(top, bottom) * twipsPerPixel;
        bounds.ymax = std::max(top, bottom) * twipsPerPixel;
    }
    return bounds;
}

bool onItsList(const SObject& object)
{
    const DisplayList* list = object.displayList();
    return list && object.isDescendantOf(list->root());
}

MATRIX linearPart(MATRIX m)
{
    m.tx = 0;
    m.ty = 0;
    return m;
}

SPOINT minus(SPOINT a, SPOINT b)
{
    return {a.x - b.x, a.y - b.y};
}

} // namespace

void PointerInput::startDrag(SObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!object)
        return;
    drag.target = object;
    drag.dragging = true;
    drag.offset = mousePosition;
    // The timeline stops placing an object that the pointer moves.
    object->flags |= SObject::ScriptOwnedTransform;
    if (lockCenter)
        object->flags |= SObject::LockCentre;
    else
        object->flags &= ~SObject::LockCentre;
    drag.bounds = dragBoundsOf(hasBounds, left, top, right, bottom);
}

void PointerInput::stopDrag(bool updateTarget)
{
    if (!drag.target)
        return;
    if (updateTarget)
        updateDropTarget();
    drag.target = nullptr;
    drag.dragging = false;
}

void PointerInput::doDrag(SPOINT& point)
{
    SObject* object = drag.target;
    if (!object)
        return;
    if (!onItsList(*object)) {
        drag.target = nullptr;
        return;
    }
    MATRIX m, inverse;
    // Objects with 3-D transforms, and those under one, are not moved.
    if (object->has3DMatrix() || !object->parent || !object->parent->deviceMatrix(m) || !m.invert(inverse, m.isFloat()))
        return;
    const bool lockCenter = object->flags & SObject::LockCentre;
    const SPOINT position {object->matrix.tx, object->matrix.ty};
    SPOINT next;
    if (lockCenter) {
        next = inverse.transformPoint(point);
    } else {
        const SPOINT moved = linearPart(inverse).deltaTransformPoint(minus(drag.offset, point));
        next = minus(position, moved);
    }
    if (!drag.bounds.isEmpty()) {
        next.x = std::clamp(next.x, drag.bounds.xmin, drag.bounds.xmax);
        next.y = std::clamp(next.y, drag.bounds.ymin, drag.bounds.ymax);
        if (lockCenter)
            point = m.transformPoint(next);
        else
            point = minus(drag.offset, linearPart(m).deltaTransformPoint(minus(position, next)));
    }
    object->matrix.tx = next.x;
    object->matrix.ty = next.y;
    object->modified(SObject::Changed);
    drag.offset = point;
    updateDropTarget();
}

void PointerInput::updateDropTarget()
{
    SObject* dragged = drag.target;
    if (!dragged)
        return;
    DisplayList* list = dragged->displayList();
    if (!list)
        list = &tree_.mainList();
    list->calc();
    // The dragged object hides for the search so that it never finds itself.
    const uint32_t visible = dragged->flags & SObject::Visible;
    dragged->flags &= ~SObject::Visible;
    SObject* hit = list->root()->hitTestCollect(list->stageMatrix(), mousePosition, nullptr, false, nullptr);
    dragged->flags |= visible;
    DropTargets found;
    if (hit) {
        SObject* clip = hit->timeline ? hit->timeline->displayObject() : nullptr;
        if (clip && clip->hasName)
            found.legacy = clip;
        if (hit->scriptObject())
            found.script = hit;
    }
    if (found.legacy || found.script)
        dropTargets_[dragged] = found;
    else
        dropTargets_.erase(dragged);
}

SObject* PointerInput::legacyDropTarget(const SObject* dragged) const
{
    const auto found = dropTargets_.find(dragged);
    return found == dropTargets_.end() ? nullptr : found->second.legacy;
}

SObject* PointerInput::scriptDropTarget(const SObject* dragged) const
{
    const auto found = dropTargets_.find(dragged);
    return found == dropTargets_.end() ? nullptr : found->second.script;
}

template <typename F>
void PointerInput::withTouchDrag(TouchPoint& state, F f)
{
    const SPOINT savedPosition = mousePosition;
    const DragState saved = drag;
    mousePosition = state.position;
    drag = state.drag;
    f();
    state.drag.offset = drag.offset;
    mousePosition = savedPosition;
    drag = saved;
}

bool PointerInput::startTouchDrag(int32_t touchId, SObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom)
{
    const auto found = touchPoints.find(touchId);
    if (found == touchPoints.end() || !object)
        return false;
    DragState& state = found->second.drag;
    state.target = object;
    state.dragging = true;
    state.offset = found->second.position;
    state.bounds = dragBoundsOf(hasBounds, left, top, right, bottom);
    object->flags |= SObject::ScriptOwnedTransform;
    if (lockCenter)
        object->flags |= SObject::LockCentre;
    else
        object->flags &= ~SObject::LockCentre;
    return true;
}

void PointerInput::stopTouchDrag(int32_t touchId, bool updateTarget)
{
    const auto found = touchPoints.find(touchId);
    if (found == touchPoints.end() || !found->second.drag.target)
        return;
    if (updateTarget)
        withTouchDrag(found->second, [this] { updateDropTarget(); });
    found->second.drag = DragState();
}

bool PointerInput::doTouchDrag(int32_t touchId, SPOINT& point)
{
    const auto found = touchPoints.find(touchId);
    if (found == touchPoints.end() || !found->second.drag.target)
        return false;
    withTouchDrag(found->second, [this, &point] { doDrag(point); });
    return true;
}

const SObject* PointerInput::planeAbove(const SObject& object, MATRIX& toPlane)
{
    const DisplayList* list = object.displayList();
    const SObject* root = list ? list->root() : nullptr;
    MATRIX m;
    for (const SObject* node = &object; node && node != root; node = node->parent) {
        if (node->has3DMatrix()) {
            toPlane = m;
            return node;
        }
        MATRIX own = node->matrix;
        m = MATRIX::concat(m, own);
    }
    toPlane = m;
    return nullptr;
}

void PointerInput::globalToLocal(const SObject& object, SPOINT& point, bool includeStage)
{
    MATRIX m;
    if (const SObject* plane = planeAbove(object, m)) {
        // The plane is met in the stage's device units: a root-twips point goes there first.
        const DisplayList* list = plane->displayList();
        const Layer3DProjector* projector = plane->layer3DProjector();
        SPOINT device = point, local;
        if (!includeStage && list)
            device = list->stageMatrix().transformPoint(point);
        MATRIX inverse;
        if (projector && projector->localPoint(*plane, device, local) && m.invert(inverse, m.isFloat()))
            point = inverse.transformPoint(local);
        return;
    }
    if (includeStage && onItsList(object)) {
        MATRIX stage = object.displayList()->stageMatrix();
        m = MATRIX::concat(m, stage);
    }
    MATRIX inverse;
    if (m.invert(inverse, m.isFloat()))
        point = inverse.transformPoint(point);
}

void PointerInput::localToGlobal(const SObject& object, SPOINT& point, bool toView)
{
    MATRIX m;
    // Below a 3-D object the point is left as it is.
    if (planeAbove(object, m))
        return;
    if (toView && onItsList(object)) {
        MATRIX stage = object.displayList()->stageMatrix();
        m = MATRIX::concat(m, stage);
    }
    point = m.transformPoint(point);
}

} // namespace display
