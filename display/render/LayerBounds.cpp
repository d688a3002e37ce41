// The layer bounds pass: before a render, every layer learns the device bounds of its subtree, on the
// raster grid and grown by its filters, and the matrix that maps the object into its surface.

#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/Scale9Grid.h"
#include "display/render/LayerDraw.h"
#include "display/render/RColor.h"

namespace display {

namespace {

SRECT moved(const SRECT& r, int32_t dx, int32_t dy)
{
    return r.isEmpty() ? r : SRECT {r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

void addTo(SRECT* bounds, const SRECT& r)
{
    if (bounds)
        *bounds = rectUnion(*bounds, r);
}

// The scale-9 grid the object draws with where measure (its own matrix included) places it: the one the
// render walk gives it where measure is the device matrix m, else the object's own grid in that space.
const Scale9Grid* measuredGrid(const SObject& object, const MATRIX& m, const MATRIX& measure, const MATRIX& parentMatrix,
                               const Scale9Grid* inherited, Scale9Grid& out)
{
    return measure == m ? object.scale9GridFor(parentMatrix, out, inherited) : object.scale9GridUnder(measure, out);
}

} // namespace

void SObject::calcLayerBounds(const MATRIX& parentMatrix, SRECT* bounds, const Scale9Grid* inheritedGrid)
{
    if (!(flags & Visible))
        return;
    MATRIX own = matrix, outer = parentMatrix;
    const MATRIX m = MATRIX::concat(own, outer);
    // Masks and clip layers draw nothing of their own where they stand.
    const bool masking = (flags & IsMask) || clipDepth();
    RenderRoot* root = has3DLayer() ? layer() : nullptr;
    if (root && has3DMatrix()) {
        // A 3-D layer is measured where it lands in perspective, which the calc step works out.
        if (renderRoot)
            renderRoot->renderFlags |= RenderRoot::meets3DLayer;
        // The layers inside lie flat in its rendering, measured as the calc step places them.
        const MATRIX flat = contentMatrix(m);
        for (SObject* child = firstChildInReach(); child; child = child->nextSibling)
            child->calcLayerBounds(flat, nullptr);
        // The update that records where it shows runs after this pass, so it is measured here, once for
        // the step: a move or a first showing reaches the layers around it at once.
        recordProjectedBounds(*this);
        if (!masking)
            addTo(bounds, shownProjectedBounds(*this));
        return;
    }
    if (!root && !bounds) {
        for (SObject* child = firstChildInReach(); child; child = child->nextSibling)
            child->calcLayerBounds(m, nullptr);
        return;
    }
    if (!root && masking)
        return;
    // A layer kept under a matrix of its own measures in its surface's space, which toDevice maps back.
    MATRIX w = m, toDevice = MATRIX::identity(m.isFloat());
    if (root) {
        root->renderFlags &= ~RenderRoot::meets3DLayer;
        if (renderRoot)
            root->raster.pixelScale = renderRoot->rasterScale();
        const bool filtered = root->filters && root->filters->count() > 0;
        root->options.flags = filtered ? root->options.flags | RenderRoot::Filters : root->options.flags & ~RenderRoot::Filters;
        if (MATRIX surface; ownSurfaceMatrix(*this, surface)) {
            MATRIX inverse, placed = m;
            surface.invert(inverse, true);
            toDevice = MATRIX::concat(inverse, placed);
            w = surface;
        }
        if (keepsLayerBounds(*root, w)) {
            if (!masking)
                addTo(bounds, toDevice.transformRect(moved(root->filterBounds, w.tx, w.ty)));
            return;
        }
    }
    // A turned background is filled as the exact rectangle the subtree takes in its own coordinates.
    const bool local = root && root->paintsBackground() && !root->scrolls() && w.isRotatedOrSkewed();
    const MATRIX measure = local ? MATRIX::identity(w.isFloat()) : w;
    const MATRIX content = contentMatrix(measure);
    Scale9Grid cells;
    const Scale9Grid* grid = measuredGrid(*this, m, measure, parentMatrix, inheritedGrid, cells);
    SRECT subtree = gridDeviceBounds(content, grid);
    for (SObject* child = firstChildInReach(); child; child = child->nextSibling)
        child->calcLayerBounds(content, &subtree, grid);
    SObject* mask = maskPartner();
    if (MATRIX maskMatrix; mask && !(flags & IsMask) && !mask->has3DLayer() && !subtree.isEmpty() && mask->deviceMatrix(maskMatrix)) {
        // The mask's device bounds, taken into the space the subtree was measured in.
        SRECT clip = mask->subtreeBounds(maskMatrix);
        if (!(measure == m)) {
            MATRIX inverse, into = measure;
            m.invert(inverse, true);
            clip = MATRIX::concat(inverse, into).transformRect(clip);
        }
        subtree = rectIntersect(subtree, clip);
    }
    if (!root) {
        addTo(bounds, subtree);
        return;
    }
    root->updateLayerBounds(w, subtree, false);
    // What the layer paints reaches as far as its filters, in the caller's space as when it is kept.
    if (!masking)
        addTo(bounds, toDevice.transformRect(moved(root->filterBounds, w.tx, w.ty)));
}

bool SObject::keepsLayerBounds(const RenderRoot& root, const MATRIX& w) const
{
    // A move, a colour or a switch of a container leaves what it draws as it was; what it holds, or
    // draws itself, does not.
    constexpr uint32_t blocking = RenderRoot::fullFilterPass | RenderRoot::redrawForced;
    // New switches (a scroll rectangle, a background) change what the layer covers, new filters how far it
    // reaches; a placement asks no redraw for either.
    if (root.needsRedraw || root.filtersChanged || (root.renderFlags & blocking) || (flags & DescendantChanged) ||
        !(root.options == root.previousOptions) || ((flags & ChangedSet) && ownChangesRedraw()) || maskPartner())
        return false;
    if (kind != SCharacter::Sprite && kind != SCharacter::RuntimePlaceholder)
        return false;
    const DisplayList* list = displayList();
    if (list && list->has3DContent)
        return false;
    MATRIX last = root.surfaceMatrix, now = w;
    return last.mode == now.mode && MATRIX::linearEquals(last, now, now.isFloat());
}

bool SObject::usesCacheOf(const RColor* chain) const
{
    for (const SObject* node = this; node; node = node->nextInSubtree(this)) {
        for (const RColor* fill = chain; fill; fill = fill->next) {
            for (const RColor* own = node->colors; own; own = own->next) {
                if (own == fill)
                    return true;
            }
        }
    }
    return false;
}

} // namespace display
