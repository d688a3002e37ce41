// The two tree searches under a point: the interactive object that receives a pointer event and
// the topmost object hit, and the display list's cached pointer query with its touch-target rule.

#include "display/ButtonRecords.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/HitTest.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/Scale9Grid.h"
#include "display/ScriptObjectQueries.h"
#include "display/ScriptPlayer.h"

#include <vector>

namespace display {

namespace {

constexpr int32_t pointerKindTextLine = 14;
// Touches reach 40 pixels around the point.
constexpr int32_t touchRadiusPixels = 40;
constexpr int64_t touchAreaRatio = 20;
constexpr int32_t touchMaxDistance = 19;
constexpr int32_t touchBehindRuleVersion = 17;

MATRIX childMatrixOf(const SObject& child, const MATRIX& parentMatrix)
{
    MATRIX own = child.matrix, outer = parentMatrix;
    return MATRIX::concat(own, outer);
}

bool searchAborted(const SObject& o)
{
    DisplayList* list = o.displayList();
    return list && list->player() && list->player()->aborting;
}

uint32_t interactiveFlagsOf(const SObject* o)
{
    if (!o || !o->scriptObject())
        return ScriptObjectQueries::defaultFlags;
    ScriptObjectQueries* queries = o->scriptQueries();
    return queries ? queries->interactiveFlags(*o) : ScriptObjectQueries::defaultFlags;
}

bool mouseChildrenBlocked(const SObject& o, const SObject* root)
{
    return !(interactiveFlagsOf(o.parent) & ScriptObjectQueries::MouseChildren) ||
           !(interactiveFlagsOf(root) & ScriptObjectQueries::MouseChildren);
}

// The matrix that maps an object's parent to device units; the identity off any list.
MATRIX parentDeviceMatrix(const SObject& o)
{
    MATRIX m;
    if (o.parent && o.parent->deviceMatrix(m))
        return m;
    return MATRIX();
}

// Through its layer's clip an object is hit only where it is drawn; own, which places it, becomes the
// matrix its drawing and children are hit with. p becomes, for a 3-D layer, the point in its flat
// rendering, where its scroll rectangle clips it as it clips the drawing.
bool reachThroughLayer(const SObject& o, MATRIX& own, SPOINT& p, bool force, const SObject* flatOf)
{
    const SPOINT outside = p;
    if (!o.flatPointOf3DLayer(own, p, flatOf))
        return false;
    const RenderRoot* root = o.layer();
    if (!root || !o.has3DLayer())
        return true;
    const DisplayList* list = o.displayList();
    // The layer's rectangle holds what it shows as of the last calc step, nothing hidden. That of a 3-D
    // layer inside another is the stage's, and p the flat rendering's of the one around it.
    const bool skipBounds = force || !list || list->needsCalc || (flatOf && o.has3DMatrix());
    return root->hitLayerClip(o, own, outside, p, skipBounds);
}

// A masked object is hit only inside its mask, whether or not the mask is visible.
bool insideMask(const SObject& o, SPOINT p)
{
    SObject* mask = o.maskPartner();
    if (!mask || (o.flags & SObject::IsMask))
        return true;
    return mask->hitTestCollect(parentDeviceMatrix(*mask), p, nullptr, true, nullptr) != nullptr;
}

// Tests one interactive object with a nearest-point record of its own, which the search's
// proximity record then weighs.
template <typename Test>
bool testInteractive(PointerSearch& search, SObject* object, Test test)
{
    ProximitySearch* proximity = search.proximity;
    NearestPoint np(search.point, proximity ? proximity->radius : 0);
    const bool hit = test(proximity ? &np : nullptr);
    if (hit)
        search.found = object;
    if (proximity)
        proximity->consider(object, np);
    return hit;
}

// The button's hit-test state records, each made a temporary object and tested in place.
bool buttonHitStateHit(SObject& button, const MATRIX& own, SPOINT p, NearestPoint* nearest)
{
    std::vector<ButtonRecord> records;
    readButtonRecords(*button.character, records);
    for (const ButtonRecord& record : records) {
        if (!(record.flags & ButtonRecord::HitTest))
            continue;
        SCharacter* ch = button.character->movie->findCharacter(record.characterId);
        if (!ch || ch == button.character)
            continue;
        SObject state;
        state.character = ch;
        state.kind = ch->kind;
        state.depth = record.depth + button.depth;
        state.matrix = record.matrix;
        state.renderRoot = button.renderRoot;
        state.timeline = button.timeline;
        state.flags = SObject::Visible;
        const MATRIX m = childMatrixOf(state, own);
        state.deviceBounds = state.computeDeviceBounds(m);
        if (state.hitTestPoint(m, nullptr, p, nearest, false))
            return true;
    }
    return false;
}

void lendRenderRoot(SObject& top, RenderRoot* from, RenderRoot* to)
{
    for (SObject* o = &top; o; o = o->nextInSubtree(&top)) {
        if (o->renderRoot == from)
            o->renderRoot = to;
    }
}

void dropRenderCaches(SObject& top)
{
    for (SObject* o = &top; o; o = o->nextInSubtree(&top))
        o->freeOwnRenderCache();
}

// A button of current content is hit through its hitTestState object placed under the button. That
// object may be shown elsewhere or nowhere: edges cached for another place are dropped first, and an
// object off the tree draws through the button's render root for the test.
bool scriptHitStateHit(SObject& button, SObject& state, const MATRIX& own, SPOINT p, NearestPoint* nearest)
{
    const bool offTree = !state.renderRoot;
    if (offTree)
        lendRenderRoot(state, nullptr, button.renderRoot);
    dropRenderCaches(state);
    const bool hit = state.hitTestCollect(own, p, nearest, true, nullptr) != nullptr;
    if (offTree) {
        dropRenderCaches(state);
        lendRenderRoot(state, button.renderRoot, nullptr);
    }
    return hit;
}

void searchChildren(SObject& parent, PointerSearch& search, const MATRIX& own)
{
    SObject* const first = parent.firstChildInReach();
    for (SObject* child = first; child;) {
        if (child->clipDepth()) {
            child = child->hitTestWinding(own, search.point, false);
            continue;
        }
        child->findPointerTarget(search, own);
        child = child->nextSibling;
    }
    // Then the clip layers themselves: an interactive one is a target above what it clips.
    for (SObject* child = first; child;) {
        const int32_t lastClipped = child->clipDepth();
        if (lastClipped)
            child->findPointerTarget(search, own);
        child = child->nextSibling;
        while (lastClipped && child && child->depth <= lastClipped)
            child = child->nextSibling;
    }
}

bool isSpriteKind(int32_t kind)
{
    return kind == SCharacter::Sprite || kind == SCharacter::RuntimePlaceholder;
}

int64_t rectArea(const SRECT& r)
{
    return r.isEmpty() ? 0 : (int64_t(r.xmax) - r.xmin) * (int64_t(r.ymax) - r.ymin);
}

SRECT stageBoundsOf(const SObject& o)
{
    MATRIX m;
    return o.deviceMatrix(m) ? o.subtreeBounds(m) : SRECT();
}

bool within(const SRECT& inner, const SRECT& outer)
{
    return !inner.isEmpty() && !outer.isEmpty() && inner.xmin >= outer.xmin && inner.xmax <= outer.xmax &&
           inner.ymin >= outer.ymin && inner.ymax <= outer.ymax;
}

// The candidate's ancestor that is a sibling of direct comes before direct in their parent's list.
bool behind(const SObject* candidate, const SObject* direct)
{
    const SObject* a = candidate;
    while (a && a->parent != direct->parent)
        a = a->parent;
    if (!a)
        return false;
    for (const SObject* s = a->nextSibling; s; s = s->nextSibling) {
        if (s == direct)
            return true;
    }
    return false;
}

} // namespace

SObject* SObject::hitTestCollect(const MATRIX& parentMatrix, SPOINT p, NearestPoint* nearest, bool force,
                                 std::vector<SObject*>* collected, const SObject* flatOf, const Scale9Grid* parentGrid)
{
    if (searchAborted(*this) || (!(flags & Visible) && !force) || !insideMask(*this, p))
        return nullptr;
    MATRIX own = childMatrixOf(*this, parentMatrix);
    if (!reachThroughLayer(*this, own, p, force, flatOf))
        return nullptr;
    const SObject* inside = has3DMatrix() ? this : flatOf;
    Scale9Grid cells;
    const Scale9Grid* grid = scale9GridFor(parentMatrix, cells, parentGrid);
    SObject* found = nullptr;
    const SRECT saved = deviceBounds;
    deviceBounds = gridDeviceBounds(own, grid);
    if (hitTestPoint(own, grid, p, nearest, false)) {
        found = this;
        if (collected && scriptObject())
            collected->push_back(this);
    }
    deviceBounds = saved;
    for (SObject* child = firstChildInReach(); child;) {
        if (child->flags & IsMask) {
            child = child->nextSibling;
            continue;
        }
        if (child->clipDepth()) {
            child = child->hitTestWinding(own, p, false);
            continue;
        }
        if (SObject* hit = child->hitTestCollect(own, p, nearest, force, collected, inside, grid))
            found = hit;
        child = child->nextSibling;
    }
    return found;
}

void SObject::findPointerTarget(PointerSearch& search, const MATRIX& parentMatrix)
{
    if (searchAborted(*this) || !(flags & Visible) || (flags & IsMask) || !insideMask(*this, search.point))
        return;
    const SPOINT stagePoint = search.point;
    MATRIX own = childMatrixOf(*this, parentMatrix);
    SPOINT p = stagePoint;
    const SObject* flatOf = search.flatOf;
    if (!reachThroughLayer(*this, own, p, false, flatOf))
        return;
    // Below a 3-D layer the search goes on in its flat rendering's device units.
    struct PointScope {
        PointerSearch& search;
        SPOINT saved;
        const SObject* savedFlatOf;
        ~PointScope()
        {
            search.point = saved;
            search.flatOf = savedFlatOf;
        }
    } scope{search, stagePoint, flatOf};
    search.point = p;
    if (has3DMatrix())
        search.flatOf = this;
    const bool scriptVm = isScriptVmContent();
    ScriptObjectQueries* queries = scriptQueries();

    switch (kind) {
    case SCharacter::EditText:
        if (scriptVm && (!(interactiveFlagsOf(this) & ScriptObjectQueries::MouseEnabled) || mouseChildrenBlocked(*this, search.root) ||
                         parentIsButton()))
            return;
        testInteractive(search, this, [&](NearestPoint* np) { return hitTestPoint(own, nullptr, p, np, false); });
        return;
    case pointerKindTextLine:
        testInteractive(search, this, [&](NearestPoint* np) { return hitTestCollect(parentMatrix, stagePoint, np, false, nullptr, flatOf) != nullptr; });
        return;
    case SCharacter::Button:
        if (scriptVm && (!(interactiveFlagsOf(this) & ScriptObjectQueries::MouseEnabled) || mouseChildrenBlocked(*this, search.root)))
            return;
        if (SObject* state = scriptObject() && queries ? queries->hitTestState(*this) : nullptr)
            testInteractive(search, this, [&](NearestPoint* np) { return scriptHitStateHit(*this, *state, own, p, np); });
        else if (character)
            testInteractive(search, this, [&](NearestPoint* np) { return buttonHitStateHit(*this, own, p, np); });
        return;
    default:
        break;
    }

    if (!scriptObject() && !scriptVm) {
        if (search.anyClip && isSpriteKind(kind) && timeline) {
            SObject* before = search.found;
            searchChildren(*this, search, own);
            if (search.found != before && search.found && !isSpriteKind(search.found->kind))
                return;
            testInteractive(search, this, [&](NearestPoint* np) { return hitTestCollect(parentMatrix, stagePoint, np, false, nullptr, flatOf) != nullptr; });
            return;
        }
        if (hasButtonHandlers()) {
            SObject* area = queries ? queries->hitArea(*this) : nullptr;
            testInteractive(search, this, [&](NearestPoint* np) {
                return area ? area->hitTestCollect(parentDeviceMatrix(*area), stagePoint, np, true, nullptr) != nullptr
                            : hitTestCollect(parentMatrix, stagePoint, np, false, nullptr, flatOf) != nullptr;
            });
        }
        searchChildren(*this, search, own);
        return;
    }

    if (isSpriteKind(kind)) {
        if (mouseChildrenBlocked(*this, search.root) || parentIsButton())
            return;
        const uint32_t ownFlags = interactiveFlagsOf(this);
        if (ownFlags & ScriptObjectQueries::MouseChildren) {
            ProximitySearch* callerProximity = search.proximity;
            ProximitySearch fresh;
            if (callerProximity)
                fresh.init(p, callerProximity->radiusX, callerProximity->radiusY, callerProximity->rect);
            SObject* before = search.found;
            search.found = nullptr;
            search.proximity = callerProximity ? &fresh : nullptr;
            searchChildren(*this, search, own);
            search.proximity = callerProximity;
            if (search.found) {
                if (callerProximity)
                    *callerProximity = fresh;
                return;
            }
            search.found = before;
        }
        if (!(ownFlags & ScriptObjectQueries::MouseEnabled) || kind == SCharacter::RuntimePlaceholder)
            return;
        SObject* area = queries && scriptObject() ? queries->hitArea(*this) : nullptr;
        SObject* bestBefore = search.proximity ? search.proximity->bestObject : nullptr;
        testInteractive(search, this, [&](NearestPoint* np) {
            return area ? area->hitTestCollect(parentDeviceMatrix(*area), stagePoint, np, true, nullptr) != nullptr
                        : hitTestCollect(parentMatrix, stagePoint, np, false, nullptr, flatOf) != nullptr;
        });
        if (search.proximity && search.proximity->bestObject != bestBefore && !search.proximity->firstObject)
            search.proximity->firstObject = this;
        return;
    }
    searchChildren(*this, search, own);
}

bool SObject::parentIsButton() const
{
    if (!parent)
        return false;
    if (parent->character && parent->character->kind == SCharacter::Button)
        return true;
    ScriptObjectQueries* queries = scriptQueries();
    return parent->scriptObject() && queries && queries->isSimpleButton(*parent);
}

bool SObject::inButtonModeSprite() const
{
    DisplayList* list = displayList();
    ScriptObjectQueries* queries = scriptQueries();
    if (!queries)
        return false;
    for (const SObject* node = parent; node; node = node->parent) {
        if ((node->flags & LockRoot) || (list && node == list->root()))
            return false;
        if (node->scriptObject() && queries->isSprite(*node) && (queries->interactiveFlags(*node) & ScriptObjectQueries::ButtonMode))
            return true;
    }
    return false;
}

SObject* DisplayList::hitTestPointer(SPOINT point, int32_t mode)
{
    const int32_t P = pixelScale();
    const SPOINT p {point.x * P, point.y * P};
    const SRECT& stage = renderRoot_->stageRect;
    if (stage.isEmpty() || p.x < stage.xmin || p.x > stage.xmax || p.y < stage.ymin || p.y > stage.ymax)
        return nullptr;
    if (hitCacheValid && hitCacheMode == mode && hitCachePoint == p)
        return hitCacheObject;
    calc();
    hitCacheObject = nullptr;
    hitCachePoint = p;
    hitCacheMode = mode;
    hitCacheValid = true;

    ProximitySearch proximity;
    proximity.init(p, touchRadiusPixels * P, touchRadiusPixels * P, stage);
    PointerSearch search;
    search.point = p;
    search.proximity = &proximity;
    search.anyClip = mode != 0;
    search.root = root_;
    root_->findPointerTarget(search, stageMatrix_);

    SObject* direct = search.found;
    SObject* candidate = proximity.bestObject;
    if (!direct) {
        hitCacheObject = candidate;
    } else if (candidate && candidate != direct) {
        const SRECT directBounds = stageBoundsOf(*direct);
        const SRECT candidateBounds = stageBoundsOf(*candidate);
        const int64_t candidateArea = rectArea(candidateBounds);
        const bool smallEnough = candidateArea > 0 && rectArea(directBounds) > touchAreaRatio * candidateArea;
        const bool inFront = !(player_ && player_->swfVersion() >= touchBehindRuleVersion && behind(candidate, direct));
        if (smallEnough && proximity.bestDistance <= touchMaxDistance && within(candidateBounds, directBounds) && inFront)
            direct = candidate;
        hitCacheObject = direct;
    } else {
        hitCacheObject = direct;
    }
    return hitCacheObject;
}

SObject* DisplayList::objectUnderPoint(SPOINT point)
{
    const int32_t P = pixelScale();
    calc();
    return root_->hitTestCollect(stageMatrix_, {point.x * P, point.y * P}, nullptr, false, nullptr);
}

} // namespace display
