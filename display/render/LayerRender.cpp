// Cached and filtered layers on the software path: the subtree goes to the rasterizer's layer, which
// renders, filters, keeps and composites it, and the calc step's layer update.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Layer3DProjector.h"
#include "display/Layer3DRecord.h"
#include "display/PlayerServices.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/Scale9Grid.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/LayerDraw.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderPass.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/RenderTransform.h"

#include "codecs/PlayerRules.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace display {

bool wholePixelMove(const MATRIX& from, const MATRIX& to, int32_t factor, SPOINT& move)
{
    if (from.mode != to.mode || from.a != to.a || from.b != to.b || from.c != to.c || from.d != to.d)
        return false;
    const int64_t dx = int64_t(to.tx) - from.tx, dy = int64_t(to.ty) - from.ty;
    if (dx % factor || dy % factor)
        return false;
    move = SPOINT{int32_t(dx / factor), int32_t(dy / factor)};
    return true;
}

SRECT coveredPixels(const SRECT& device, int32_t s)
{
    if (device.isEmpty())
        return SRECT();
    auto down = [s](int32_t v) { return int32_t(std::floor(double(v) / s)); };
    auto up = [s](int32_t v) { return int32_t(std::ceil(double(v) / s)); };
    return {down(device.xmin), up(device.xmax), down(device.ymin), up(device.ymax)};
}

namespace {

SRECT grownRect(const SRECT& r, int32_t by)
{
    return r.isEmpty() ? r : SRECT{r.xmin - by, r.xmax + by, r.ymin - by, r.ymax + by};
}

SRECT toDevice(const SRECT& pixels, int32_t s)
{
    if (pixels.isEmpty())
        return SRECT();
    return {pixels.xmin * s, pixels.xmax * s, pixels.ymin * s, pixels.ymax * s};
}

// The target pixels a layer takes for its subtree's device bounds: none when nothing is drawn.
SRECT layerPixels(const SRECT& bounds, const DisplayList* list)
{
    const int32_t s = list ? list->pixelScale() : 1;
    const DisplayTree* player = list ? list->player() : nullptr;
    const SRECT snapped = RenderRoot::snapLayerBounds(bounds, s, player ? player->swfVersion() : SObject::versionOutsideTimeline);
    if (snapped.xmax <= snapped.xmin || snapped.ymax <= snapped.ymin)
        return SRECT();
    return coveredPixels(snapped, s);
}

// Render caches hold device units of the pass that built them: a layer's subtree builds its own in
// the layer's units and drops them once the layer is painted, so that stage passes and hit tests build
// theirs afresh. A cache an enclosing pass holds (the mask of something around the layer, inside it) stays:
// the layer's pass draws a copy of it.
void dropSubtreeCaches(SObject& object)
{
    for (SObject* node = &object; node; node = node->nextInSubtree(&object)) {
        if (!node->heldByPass())
            node->freeOwnRenderCache();
    }
}

// Every object's device bounds in a subtree, so that a drawing in another space can borrow them.
void collectBounds(SObject& object, std::vector<std::pair<SObject*, SRECT>>& out)
{
    for (SObject* node = &object; node; node = node->nextInSubtree(&object))
        out.emplace_back(node, node->deviceBounds);
}

class SubtreeContent : public LayerContent {
public:
    // ownSpace: rt draws the subtree into a space of its own (a layer cached under its own matrix), not
    // the stage's, so the objects' stage bounds say nothing of what meets the pass there.
    // flattened: the object is drawn in perspective with the 3-D layers inside it, not flat.
    SubtreeContent(SObject& object, const RenderPass& outer, const RenderTransform& rt, const ColorTransform& contentColor,
                   bool ownSpace, bool flattened = false)
        : object_(object), outer_(outer), list_(outer.list), rt_(rt), contentColor_(contentColor), ownSpace_(ownSpace),
          flattened_(flattened)
    {
    }

    // The content is clipped by mask's shapes, whose parent maskParent places in the space of rt (before the
    // surface's origin is taken off).
    void clipBy(SObject* mask, const MATRIX& maskParent)
    {
        mask_ = mask;
        maskParent_ = maskParent;
    }

    void draw(Rasterizer& layer, const SPOINT& origin, const SRECT& pixels) override { render(&layer, origin, pixels); }
    void drawOnGpu(const SPOINT& origin, const SRECT& pixels) override { render(nullptr, origin, pixels); }

    void release() override
    {
        dropSubtreeCaches(object_);
        if (mask_)
            dropSubtreeCaches(*mask_);
    }

private:
    // Into layer, or without one into the target the pass's GPU renderer has current.
    void render(Rasterizer* layer, const SPOINT& origin, const SRECT& pixels)
    {
        // Fills prepare for the list's rasterizer: the layer's, while its subtree is drawn.
        Rasterizer* stage = list_ ? list_->rasterizer : nullptr;
        if (list_ && layer)
            list_->rasterizer = layer;
        dropSubtreeCaches(object_);
        RenderTransform inside = rt_;
        inside.matrix.tx -= origin.x;
        inside.matrix.ty -= origin.y;
        Scale9Grid grid;
        inside.grid = object_.layerTransformStack(rt_.grid, origin, grid);
        // Blend layers apply to the rendering, not inside it; so does the colour transform unless it
        // goes into the content.
        inside.colorTransform = contentColor_;
        inside.stack.clear();
        const int32_t s = list_ ? list_->pixelScale() : 1;
        // The pass region is in the stage's device units, as the objects' bounds are.
        SRECT region = toDevice(pixels, s);
        const SPOINT outerOrigin = ownSpace_ ? SPOINT{0, 0} : outer_.origin;
        region = {region.xmin + outerOrigin.x, region.xmax + outerOrigin.x, region.ymin + outerOrigin.y,
                  region.ymax + outerOrigin.y};
        std::vector<std::pair<SObject*, SRECT>> stageBounds;
        if (ownSpace_) {
            collectBounds(object_, stageBounds);
            for (auto& [node, bounds] : stageBounds)
                node->deviceBounds = region;
        }
        RenderPass pass(list_, layer, layer ? nullptr : outer_.gpu, region);
        pass.origin = SPOINT{outerOrigin.x + origin.x, outerOrigin.y + origin.y};
        pass.intoLayer = true;
        pass.ownSpace = ownSpace_ ? &object_ : outer_.ownSpace;
        pass.drawRoot = outer_.drawRoot;
        pass.drawMatrix = outer_.drawMatrix;
        pass.drawStage = outer_.drawStage;
        if (flattened_) {
            pass.flattening = &object_;
            if (!object_.drawLayer(pass, inside, nullptr, nullptr, false))
                drawWithoutLayer(object_, pass, inside, nullptr, 0);
            object_.draw3DLayersInside(pass, inside, nullptr);
        } else {
            RColor* clip = nullptr;
            if (mask_ && layer) {
                // Its shapes are built in the surface's units, not those of the last pass that drew it.
                dropSubtreeCaches(*mask_);
                RenderTransform maskRt;
                maskRt.matrix = maskParent_;
                maskRt.matrix.tx -= origin.x;
                maskRt.matrix.ty -= origin.y;
                clip = addSoftwareMask(*mask_, pass, maskRt, nullptr);
            }
            drawWithoutLayer(object_, pass, inside, clip, 0);
        }
        for (auto& [node, bounds] : stageBounds)
            node->deviceBounds = bounds;
        if (list_ && layer)
            list_->rasterizer = stage;
    }

    SObject& object_;
    const RenderPass& outer_;
    DisplayList* list_;
    const RenderTransform& rt_;
    ColorTransform contentColor_;
    bool ownSpace_;
    bool flattened_;
    SObject* mask_ = nullptr;
    MATRIX maskParent_;
};

} // namespace

namespace {

// What the bounds pass of the calc step running recorded for the object, null outside one or before.
const Layer3DRecord* recordedThisStep(const SObject& object)
{
    const Layer3DRecord* record = object.transform3D();
    const DisplayList* list = object.displayList();
    return record && list && list->boundsPass && record->boundsPass == list->boundsPass ? record : nullptr;
}

// The 3-D layers inside object, each where it shows, added to bounds.
void addNested3DLayers(const SObject& object, SRECT& bounds, const DrawSpace* draw)
{
    if (!object.layers3DBelow)
        return;
    for (const SObject* child = object.firstChildInReach(); child; child = child->nextSibling) {
        if (!child->layers3DIn())
            continue;
        if (child->has3DMatrix())
            bounds = rectUnion(bounds, shownProjectedBounds(*child, draw));
        else
            addNested3DLayers(*child, bounds, draw);
    }
}

SRECT measureProjectedBounds(const SObject& object, const DrawSpace* draw)
{
    const Layer3DProjector* projector = object.layer3DProjector();
    if (!projector)
        return object.flatSubtreeBounds();
    SRECT content = object.subtreeBounds(MATRIX());
    MATRIX flat;
    if (!draw && !object.isFlattened3DLayer() && object.deviceMatrix(flat)) {
        const DisplayList* list = object.displayList();
        content = filteredFlatContent(object, content, flat, list ? list->pixelScale() : 1);
    }
    SRECT bounds = projector->deviceBounds(object, content, draw);
    addNested3DLayers(object, bounds, draw);
    return bounds;
}

} // namespace

SRECT filteredFlatContent(const SObject& object, const SRECT& content, const MATRIX& flat, int32_t s)
{
    const RenderRoot* root = object.layer();
    MATRIX inverse;
    if (!root || !root->hasFilters() || content.isEmpty() || !flat.invert(inverse, flat.isFloat()))
        return content;
    const SRECT pixels = coveredPixels(flat.transformRect(content), s);
    return rectUnion(content, inverse.transformRect(toDevice(root->filteredPixels(pixels), s)));
}

SRECT projectedBounds(const SObject& object, const DrawSpace* draw)
{
    if (const Layer3DRecord* record = draw ? nullptr : recordedThisStep(object))
        return record->projectedBounds;
    return measureProjectedBounds(object, draw);
}

SRECT shownProjectedBounds(const SObject& object, const DrawSpace* draw)
{
    const SRECT bounds = projectedBounds(object, draw);
    const RenderRoot* root = object.layer();
    if (!root || !root->hasFilters() || !object.isFlattened3DLayer())
        return bounds;
    const DisplayList* list = object.displayList();
    const SRECT content = layerPixels(bounds, list);
    return content.isEmpty() ? bounds : toDevice(root->filteredPixels(content), list ? list->pixelScale() : 1);
}

void recordProjectedBounds(const SObject& object)
{
    Layer3DRecord* record = object.transform3D();
    const DisplayList* list = object.displayList();
    if (!record || !list)
        return;
    record->projectedBounds = measureProjectedBounds(object, nullptr);
    record->boundsPass = list->boundsPass;
}

bool ownSurfaceMatrix(const SObject& object, MATRIX& out)
{
    const MATRIX* own = object.effectiveCacheMatrix();
    if (!own)
        return false;
    object.layer()->pixelScaleMatrix(*own, out);
    MATRIX inverse;
    return out.invert(inverse, true);
}

namespace {

// How far the scroll rectangle moves the object's content against m (which renders it), in whole pixels of s
// device units, and whether the kept pixels may follow a change of it by a shift: the rectangle's outline stays
// where it is while the content moves across it, so only an axis-aligned outline on whole pixels, whose edge
// pixels the content does not share, lets them.
void setScroll(LayerDraw& draw, const SObject& object, const MATRIX& m, int32_t s)
{
    const RenderRoot* root = object.layer();
    if (!root || !root->scrolls())
        return;
    const MATRIX scrolled = object.contentMatrix(m);
    draw.scroll = SPOINT{(scrolled.tx - m.tx) / s, (scrolled.ty - m.ty) / s};
    const SRECT outline = m.transformRect(root->scrollBounds());
    draw.scrollShifts = !m.isRotatedOrSkewed() && outline.xmin % s == 0 && outline.xmax % s == 0 && outline.ymin % s == 0 &&
                        outline.ymax % s == 0;
}

// Where a layer kept under its own matrix surface lands in the space of m (the object's matrix there):
// the surface's space mapped through m after the inverse of surface.
MATRIX placementOf(const MATRIX& surface, const MATRIX& m)
{
    MATRIX inverse, outer = m;
    surface.invert(inverse, true);
    return MATRIX::concat(inverse, outer);
}

// The player's bitmap size rule refuses a rendering larger than it allows: the object is then drawn
// without its layer, and the debugger hears of a filtered or 3-D one once until it fits again. content
// is the subtree's pixels, output the size of the rendering they give.
bool layerFits(const SObject& object, RenderRoot& root, const SRECT& content, SPOINT output, bool filtered, DisplayList* list)
{
    PlayerServices* player = list && list->player() ? &list->player()->services() : nullptr;
    const codecs::PlayerRules* rules = player ? player->bitmapSizeRules() : nullptr;
    if (!rules)
        return true;
    const int32_t width = output.x, height = output.y;
    const bool contentFits = rules->isBitmapSizeAllowed(content.xmax - content.xmin, content.ymax - content.ymin);
    if (contentFits && rules->isBitmapSizeAllowed(width, height)) {
        root.renderFlags &= ~RenderRoot::sizeWarned;
        return true;
    }
    root.dropCache(false);
    const bool threeD = object.has3DMatrix() && !contentFits;
    if ((threeD || filtered) && !(root.renderFlags & RenderRoot::sizeWarned)) {
        player->debuggerWarning(threeD ? 98 : 99, std::to_string(width), std::to_string(height));
        root.renderFlags |= RenderRoot::sizeWarned;
    }
    return false;
}

} // namespace

SRECT SObject::shownSubtreeBounds() const
{
    return shownBounds(true);
}

SRECT SObject::flatSubtreeBounds() const
{
    return shownBounds(false);
}

SRECT SObject::shownBounds(bool projected) const
{
    SRECT bounds = deviceBounds;
    for (const SObject* child = firstChildInReach(); child; child = child->nextSibling) {
        if (!(child->flags & Visible) || (child->flags & IsMask) || child->clipDepth())
            continue;
        // An outer 3-D layer shows on the stage where its outline is projected; one inside another
        // is not in that one's flat rendering.
        if (projected ? child->isOuter3DLayer() : child->has3DMatrix()) {
            if (projected)
                bounds = rectUnion(bounds, child->layer()->layerBounds);
            continue;
        }
        bounds = rectUnion(bounds, child->shownBounds(projected));
        // A filtered descendant paints as far as its filters spread.
        if (const RenderRoot* root = child->layer(); root && child->has3DLayer())
            bounds = rectUnion(bounds, root->layerBounds);
    }
    if (const RenderRoot* root = layer(); root && has3DLayer()) {
        if (root->scrolls())
            bounds = root->paintsBackground() ? root->visibleRect : rectIntersect(bounds, root->visibleRect);
        else if (root->paintsBackground())
            bounds = rectUnion(bounds, root->visibleRect);
    }
    return bounds;
}

REdge* quadToEdges(const SPOINT (&corners)[4], RColor* fill, uint8_t rule)
{
    REdge* head = nullptr;
    REdge** tail = &head;
    for (int i = 0; i < 4; ++i) {
        const SPOINT& a = corners[i];
        const SPOINT& b = corners[(i + 1) & 3];
        if (a.y == b.y)
            continue;
        *tail = new REdge(REdge::line(a.x, a.y, b.x, b.y, fill, rule, 1));
        tail = &(*tail)->next;
    }
    return head;
}

namespace {

// The background of an unturned object in a draw into bitmap data: the whole pixels its subtree touches under
// rt, in the stage's device units as visibleRect is, within the pass's region.
SRECT drawnBackground(const RenderPass& pass, const RenderTransform& rt, const SObject& object)
{
    const int32_t s = pass.list ? pass.list->pixelScale() : 1;
    SRECT covered = toDevice(coveredPixels(object.paintedSubtreeBounds(rt.matrix, rt.grid), s), s);
    if (!covered.isEmpty())
        covered = {covered.xmin + pass.origin.x, covered.xmax + pass.origin.x, covered.ymin + pass.origin.y,
                   covered.ymax + pass.origin.y};
    return rectIntersect(covered, pass.region);
}

} // namespace

RColor* SObject::drawUnlayered(RenderPass& pass, const RenderTransform& rt, RColor* clip, RenderTransform& content,
                               bool& gpuMask)
{
    content = rt;
    gpuMask = false;
    RenderRoot* root = layer();
    if (!root || !has3DLayer() || !(root->scrolls() || root->paintsBackground()))
        return clip;
    content.matrix = contentMatrix(rt.matrix);
    root->releaseInlineFills();
    const MATRIX& m = rt.matrix;
    // What the background fills, in the object's coordinates: the scroll rectangle, else the subtree's
    // bounds, exactly when turned (as the bounds pass measured them for the stage); unturned it fills the
    // whole pixels the subtree touches.
    SRECT local = root->scrolls() ? root->scrollBounds() : SRECT();
    if (!root->scrolls() && m.isRotatedOrSkewed())
        local = !pass.drawRoot && !pass.intoLayer && !root->opaqueRect.isEmpty() ? root->opaqueRect : subtreeBounds(MATRIX());
    // The transform is the pass's already; the visible rectangle is the stage's. A layer kept under a matrix of
    // its own fills its surface, as far as the bounds pass measured it there; anything else drawn into bitmap
    // data or inside such a layer fills the whole pixels the subtree touches under its own transform, as far as
    // the pass reaches.
    SRECT visible;
    if (local.isEmpty() && pass.ownSpace == this && !pass.drawRoot) {
        const int32_t s = pass.list ? pass.list->pixelScale() : 1;
        visible = toDevice(root->surfacePixels(m), s);
    } else {
        const SRECT measured = (pass.drawRoot || pass.ownSpace) && local.isEmpty() ? drawnBackground(pass, rt, *this) : root->visibleRect;
        visible = measured.isEmpty() ? SRECT()
                                     : SRECT{measured.xmin - pass.origin.x, measured.xmax - pass.origin.x,
                                             measured.ymin - pass.origin.y, measured.ymax - pass.origin.y};
    }
    SPOINT quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = local.isEmpty() ? rectPointAt(visible, i) : m.transformPoint(rectPointAt(local, i));
    if (!pass.gpu && (!pass.rasterizer || (local.isEmpty() && visible.isEmpty())))
        return clip;
    RColor* inner = root->scrolls() ? addScrollClip(pass, m, quad, clip, gpuMask) : clip;
    if (root->paintsBackground() && (!local.isEmpty() || !visible.isEmpty()))
        root->paintBackground(pass, rt, local, visible, quad, inner);
    return inner;
}

RColor* SObject::addScrollClip(RenderPass& pass, const MATRIX& m, const SPOINT (&quad)[4], RColor* clip, bool& gpuMask)
{
    RenderRoot* root = layer();
    if (pass.gpu) {
        const SRECT local = root->scrollBounds();
        pass.gpu->beginMask(coveredPixels(m.transformRect(local), pass.list ? pass.list->pixelScale() : 1));
        RenderTransform plain;
        plain.matrix = m;
        pass.gpu->fillShapeRect(local, m, plain, 0xff000000);
        pass.gpu->endMaskDefinition();
        gpuMask = true;
        return clip;
    }
    RColor::newClip(root->scrollFill);
    root->scrollEdges = quadToEdges(quad, root->scrollFill, ruleNonZero);
    pass.rasterizer->addColors(root->scrollEdges, nullptr, nullptr, nullptr);
    pass.rasterizer->addColors(nullptr, root->scrollFill, clip, nullptr);
    return root->scrollFill;
}

void RenderRoot::paintBackground(RenderPass& pass, const RenderTransform& rt, const SRECT& local, const SRECT& visible,
                                 const SPOINT (&quad)[4], RColor* clip)
{
    if (pass.gpu) {
        if (!local.isEmpty())
            pass.gpu->fillShapeRect(local, rt.matrix, rt, backgroundArgb());
        else
            pass.gpu->fillRect(coveredPixels(visible, pass.list ? pass.list->pixelScale() : 1), backgroundArgb());
        return;
    }
    backgroundFill = new RColor;
    const uint32_t argb = backgroundArgb();
    backgroundFill->setSolidColour(&rt.colorTransform, int32_t((argb >> 16) & 0xff), int32_t((argb >> 8) & 0xff),
                                   int32_t(argb & 0xff), 255);
    pass.rasterizer->buildCache(*backgroundFill);
    backgroundEdges = quadToEdges(quad, backgroundFill, ruleEvenOdd);
    pass.rasterizer->addColors(backgroundEdges, backgroundFill, clip, &rt.stack);
}

namespace {

// Beyond alpha a colour transform applied to the rendering would differ where the content's shapes overlap,
// so an unfiltered layer draws it into its content; a filtered one applies it to its filters' output. The
// background of a layer is drawn under the transform as the object is without the layer, and a 3-D layer's
// subtree takes it before the projection.
bool colorGoesIntoContent(const RenderRoot& root, const SObject& object, const ColorTransform& color, bool filtered)
{
    return root.paintsBackground() || object.has3DMatrix() || (!filtered && !color.isAlphaMultiplyOnly());
}

// The object renders through a surface of its own: it is cached as a bitmap or filtered.
const RenderRoot* surfaceLayer(const SObject& object)
{
    const RenderRoot* root = object.layer();
    if (!root || !object.has3DLayer() || !(root->hasFilters() || (root->options.flags & RenderRoot::CacheAsBitmap)))
        return nullptr;
    return root;
}

// Puts a rendered layer into the pass, blitted where that gives the same picture; a blit that fails draws
// through the rasterizer. What the pass holds so far lies under the blit: it is painted first, unless the
// layer hides all of it, when it is dropped unpainted.
bool drawRendering(RenderRoot& root, const RenderPass& pass, const LayerDraw& draw)
{
    Rasterizer& raster = *pass.rasterizer;
    if (root.canBlitDirect(raster, draw)) {
        if (!root.coversPass(pass) || !raster.discardHiddenBy(root))
            raster.finishPass();
        if (root.blitToParent(raster))
            return true;
    }
    return root.drawViaRasterizer(raster, draw);
}

} // namespace

bool SObject::isFlattened3DLayer() const
{
    constexpr uint8_t blendNormal = 1;
    const RenderRoot* root = layer();
    if (!root || !layers3DBelow || !has3DMatrix())
        return false;
    return root->hasFilters() || aux().blendMode > blendNormal;
}

const RenderRoot* SObject::renderAlphaMask(RenderPass& pass, const RenderTransform& maskParent)
{
    SObject* mask = maskPartner();
    if (pass.gpu || !pass.rasterizer || !mask)
        return nullptr;
    const RenderRoot* own = surfaceLayer(*this);
    const RenderRoot* masking = surfaceLayer(*mask);
    MATRIX ownMatrix;
    // A layer kept under its own matrix is rendered in a space the mask's rendering does not share.
    if (!own || !masking || own->paintsBackground() || masking->paintsBackground() ||
        ownSurfaceMatrix(*this, ownMatrix))
        return nullptr;
    RenderTransform placed = maskParent.concatObject(*mask);
    placed.stack.clear();
    return mask->drawLayer(pass, placed, nullptr, nullptr, true) ? masking : nullptr;
}

const Scale9Grid* SObject::layerTransformStack(const Scale9Grid* in, SPOINT origin, Scale9Grid& out) const
{
    if (!in)
        return nullptr;
    // The cells place the content on the parent; the surface starts at origin there.
    out = *in;
    out.outer.tx -= origin.x;
    out.outer.ty -= origin.y;
    return &out;
}

bool SObject::renderLayer(RenderPass& pass, const LayerDraw& draw, LayerContent& content)
{
    RenderRoot* root = layer();
    return root && pass.rasterizer && pass.rasterizer->renderLayer(*root, draw, content);
}

bool RenderRoot::canBlitDirect(const Rasterizer& raster, const LayerDraw& draw) const
{
    // A pending clip, a blend layer or a colour transform acts on each pixel the pass paints.
    if (draw.clip || (draw.stack && draw.stack->count) || !draw.colorTransform.isIdentity())
        return false;
    // Placed through a matrix of its own or a projection, the rendering does not lie pixel for pixel on
    // the target.
    if (draw.placed || draw.projected || draw.renderOnly || !surfaces || surfaces->rendering())
        return false;
    // A rendering of another size than the layer was measured at (part of it off the target, or drawn
    // into bitmap data) goes through the rasterizer.
    if (surfaces->renderedSize() != SPOINT{filteredWidth, filteredHeight})
        return false;
    return raster.blitsLayers();
}

bool RenderRoot::coversPass(const RenderPass& pass) const
{
    // visibleRect is measured on the stage: a pass into another target is not compared with it.
    if (!paintsBackground() || pass.intoLayer || pass.drawRoot || visibleRect.isEmpty() || pass.region.isEmpty())
        return false;
    return rectIntersect(visibleRect, pass.region) == pass.region;
}

bool RenderRoot::blitToParent(Rasterizer& raster)
{
    return raster.blitToParent(*this);
}

bool RenderRoot::drawViaRasterizer(Rasterizer& raster, const LayerDraw& draw)
{
    return raster.drawViaRasterizer(*this, draw);
}

void drawWithoutLayer(SObject& object, RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags)
{
    RenderTransform content;
    bool gpuMask = false;
    RColor* inner = object.drawUnlayered(pass, rt, clip, content, gpuMask);
    object.update(pass, content, inner, flags);
    if (gpuMask)
        pass.gpu->popMask();
}

bool masksInsideLayer(const SObject& object, const RenderPass& pass)
{
    return !pass.gpu && pass.rasterizer && surfaceLayer(object) && !object.has3DMatrix();
}

bool SObject::drawLayer(RenderPass& pass, const RenderTransform& rt, RColor* clip, const RenderRoot* alphaMask, bool renderOnly,
                        const RenderTransform* shapeMask)
{
    RenderRoot* root = layer();
    if ((!pass.gpu && !pass.rasterizer) || !root || !has3DLayer())
        return false;
    // A flattened 3-D layer's rendering holds it in perspective, drawn there without its filters.
    const bool flattening = pass.flattening == this;
    const bool flattened = !pass.gpu && !flattening && isFlattened3DLayer();
    if (root->matrix3D)
        root->matrix3D->flattened = false;
    const bool filtered = root->hasFilters() && !flattening;
    // Outer 3-D layers reach it from the render walk, those inside others from draw3DLayersInside.
    const bool projected = !pass.gpu && has3DMatrix() && !flattened;
    if (!filtered && !(root->options.flags & RenderRoot::CacheAsBitmap) && !projected && !flattened)
        return false;
    // Once its surface could not be made the layer is drawn without it, in every pass: as a mask too, and into
    // bitmap data.
    if (!pass.gpu && (root->renderFlags & RenderRoot::surfaceFailed))
        return false;
    // On the stage the calc step measured the layer and decided whether it draws through its surface; inside
    // another layer's surface, into bitmap data, on the GPU, as a mask's rendering and in 3-D the draw measures
    // alone.
    const bool onStage = !projected && !pass.drawRoot && !pass.gpu && !renderOnly && !pass.intoLayer;
    if (onStage && !root->useSurface)
        return false;
    const int32_t s = pass.list ? pass.list->pixelScale() : 1;
    LayerDraw draw;
    MATRIX surfaceMatrix;
    draw.placed = !projected && !renderOnly && ownSurfaceMatrix(*this, surfaceMatrix);
    // The subtree's pixels on the pass's target, when it is drawn there.
    auto passPixels = [&] {
        // Device bounds are the stage's; the pass's target may be a layer's surface further in.
        const DrawSpace drawSpace{pass.drawRoot, pass.drawMatrix, pass.drawStage};
        SRECT bounds = flattened  ? projectedBounds(*this, pass.drawRoot ? &drawSpace : nullptr)
                       : projected ? flatSubtreeBounds()
                                   : shownSubtreeBounds();
        // The object drawn into bitmap data reaches as far as its subtree, in the bitmap or not: its filters
        // may spread into it from outside.
        if (pass.drawRoot == this && !projected) {
            // The 3-D layers inside reach where the draw's perspective takes them, not where they lie flat.
            bounds = paintedSubtreeBounds(rt.matrix, layers3DBelow != 0);
            addNested3DLayers(*this, bounds, &drawSpace);
        }
        // A draw into bitmap data measured nothing: the subtree lies flat where rt places it, measured in device
        // units as the stage measures it, so that its rendering takes in the same edge pixels.
        if (projected && pass.drawRoot) {
            bounds = paintedSubtreeBounds(rt.matrix, rt.grid, true);
            if (!bounds.isEmpty())
                bounds = {bounds.xmin + pass.origin.x, bounds.xmax + pass.origin.x, bounds.ymin + pass.origin.y, bounds.ymax + pass.origin.y};
        }
        if (!bounds.isEmpty())
            bounds = {bounds.xmin - pass.origin.x, bounds.xmax - pass.origin.x, bounds.ymin - pass.origin.y, bounds.ymax - pass.origin.y};
        return layerPixels(bounds, pass.list);
    };
    if (onStage) {
        // A layer kept under its own matrix is measured in its surface's space, any other in the stage's.
        const SPOINT from = draw.placed ? SPOINT{0, 0} : pass.origin;
        const int32_t x = (root->surfaceOriginX - from.x) / s, y = (root->surfaceOriginY - from.y) / s;
        if (root->surfaceWidth > 0 && root->surfaceHeight > 0)
            draw.contentPixels = {x, x + root->surfaceWidth, y, y + root->surfaceHeight};
    } else if (draw.placed) {
        draw.contentPixels = layerPixels(paintedSubtreeBounds(surfaceMatrix), pass.list);
    } else {
        draw.contentPixels = passPixels();
    }
    if (draw.contentPixels.isEmpty()) {
        // Nothing of it lies in front of the eye.
        if (flattened)
            flags |= Drawn;
        return flattened;
    }
    const SRECT output = filtered ? root->filteredPixels(draw.contentPixels) : draw.contentPixels;
    const SPOINT outputSize = onStage ? SPOINT{root->filteredWidth, root->filteredHeight}
                                      : SPOINT{output.xmax - output.xmin, output.ymax - output.ymin};
    if (!layerFits(*this, *root, draw.contentPixels, outputSize, filtered, pass.list))
        return false;
    if (pass.gpu && renderOnly)
        return false;
    RenderTransform surfaceRt;
    Scale9Grid surfaceGrid;
    if (draw.placed) {
        // Changes are known in the stage's space only: any of them renders the layer whole.
        draw.matrix = surfaceMatrix;
        setScroll(draw, *this, surfaceMatrix, s);
        draw.placement = placementOf(surfaceMatrix, rt.matrix);
        draw.changed = root->needsRedraw || root->filtersChanged || !root->useSurface || !root->changedRect.isEmpty();
        surfaceRt.matrix = surfaceMatrix;
        surfaceRt.grid = scale9GridUnder(surfaceMatrix, surfaceGrid);
    } else if (flattened) {
        // What changed is known in the flat rendering's space: any change renders it whole. A move of
        // anything around it changes the perspective, and the layer update asks for that; a draw into
        // bitmap data sees it with a perspective of its own.
        draw.matrix = rt.matrix;
        draw.changed = root->needsRedraw || root->filtersChanged || !root->useSurface || root->changedCount || pass.drawRoot;
    } else {
        draw.matrix = rt.matrix;
        setScroll(draw, *this, rt.matrix, s);
        draw.changed = root->needsRedraw || root->filtersChanged || !root->useSurface;
    }
    for (int32_t i = 0; !draw.placed && !flattened && i < root->changedCount && i < LayerDraw::maxChanged; ++i) {
        const SRECT& c = root->changedRects[i];
        // Edges spread into the pixels they partly cover; two more take in what anti-aliasing reaches.
        draw.changedPixels[draw.changedCount++] = grownRect(
            coveredPixels({c.xmin - pass.origin.x, c.xmax - pass.origin.x, c.ymin - pass.origin.y, c.ymax - pass.origin.y}, s), 2);
    }
    draw.filtered = filtered;
    draw.contentScale = pass.list ? pass.list->contentScale : 1.0;
    draw.cache = pass.list && pass.list->player() ? pass.list->player()->services().pixelCache() : nullptr;
    draw.characterKind = kind;
    if (colorGoesIntoContent(*root, *this, rt.colorTransform, filtered))
        draw.contentColor = rt.colorTransform;
    else
        draw.colorTransform = rt.colorTransform;
    draw.clip = clip;
    draw.stack = &rt.stack;
    draw.alphaMask = alphaMask;
    draw.renderOnly = renderOnly;
    draw.projected = projected ? this : nullptr;
    draw.flattened = flattened;
    draw.origin = pass.origin;
    draw.drawRoot = pass.drawRoot;
    draw.drawMatrix = pass.drawMatrix;
    draw.drawStage = pass.drawStage;
    // After a fatal error the layer is brought up to date but shows nothing; the GPU renders only by drawing.
    const bool halted = pass.list && pass.list->player() && pass.list->player()->services().fatalError();
    if (halted && pass.gpu)
        return true;
    SubtreeContent content(*this, pass, draw.placed ? surfaceRt : rt, draw.contentColor, draw.placed, flattened);
    if (shapeMask && maskPartner()) {
        // Kept under its own matrix, the surface's space is the placement's inverse away from the pass's.
        MATRIX maskParent = shapeMask->matrix, back;
        if (draw.placed && draw.placement.invert(back, true))
            maskParent = MATRIX::concat(maskParent, back);
        SObject* mask = maskPartner();
        content.clipBy(mask, maskParent);
        // What the mask lets through is not among the layer's recorded changes: a rendering kept holds only for
        // the mask as it was and where it was against the content. A change the calc step has not counted yet
        // renders the layer whole.
        MATRIX place = maskParent;
        place.tx = int32_t(uint32_t(place.tx) - uint32_t(draw.matrix.tx));
        place.ty = int32_t(uint32_t(place.ty) - uint32_t(draw.matrix.ty));
        draw.shapeMask = {mask, root->maskChanges, place};
        draw.changed = draw.changed || (mask->flags & (ChangedSet | DescendantChanged));
    }
    const bool drawn = pass.gpu ? pass.gpu->drawCachedLayer(*root, draw, content)
                                : renderLayer(pass, draw, content) && (renderOnly || halted || drawRendering(*root, pass, draw));
    if (!drawn) {
        // A filtered layer the GPU cannot keep runs its filters over the subtree as it is now; its changes
        // stay for the rendering that is kept.
        if (!pass.gpu || !filtered || !pass.gpu->beginLayer(draw.placed ? passPixels() : draw.contentPixels))
            return false;
        drawWithoutLayer(*this, pass, rt, clip, 0);
        pass.gpu->endFilteredLayer(*root->filters, draw.contentScale);
        flags |= Drawn;
        return true;
    }
    // The changes are taken: a rendering the other renderer keeps (a GPU stage's layer drawn into bitmap
    // data in software) has not seen them.
    if (root->needsRedraw || root->filtersChanged || root->changedCount)
        (pass.gpu ? root->surfaces : root->gpuSurfaces).reset();
    root->needsRedraw = false;
    root->filtersChanged = false;
    root->clearChanged();
    if (root->matrix3D)
        root->matrix3D->flattened = flattened;
    flags |= Drawn;
    return true;
}

void SObject::setLayerPixelSize(const SRECT& bounds)
{
    RenderRoot* root = layer();
    if (!root)
        return;
    const int32_t s = root->rasterScale();
    auto pixels = [s](int32_t from, int32_t to) {
        return s == 0 ? 0 : int32_t(std::ceil(double(int64_t(to) - from) / s));
    };
    const int32_t width = bounds.isEmpty() ? 0 : pixels(bounds.xmin, bounds.xmax);
    const int32_t height = bounds.isEmpty() ? 0 : pixels(bounds.ymin, bounds.ymax);
    if (!(flags & (Changed | DescendantChanged)) && (width != root->filteredWidth || height != root->filteredHeight))
        modified(Changed);
    root->filteredWidth = width;
    root->filteredHeight = height;
}

namespace {

// Inside a layer kept under a matrix of its own, or one whose turned background is measured in the object's
// coordinates, the bounds pass measured in that layer's space rather than the stage's.
bool measuredOnStage(const SObject& object)
{
    for (const SObject* up = object.parent; up; up = up->parent) {
        const RenderRoot* root = up->layer();
        MATRIX own;
        if (root && up->has3DLayer() &&
            (ownSurfaceMatrix(*up, own) || (root->paintsBackground() && !root->scrolls() && root->surfaceMatrix.isRotatedOrSkewed())))
            return false;
    }
    return true;
}

// Some ancestor is drawn through a layer of its own.
bool insideALayer(const SObject& object)
{
    for (const SObject* up = object.parent; up; up = up->parent) {
        if (up->has3DLayer())
            return true;
    }
    return false;
}

} // namespace

bool RenderRoot::updateLayer(SObject& object, const MATRIX& m, const ColorTransform& color, bool shown, const SObject* changeOrigin)
{
    const DisplayList* list = object.displayList();
    const int32_t s = list ? list->pixelScale() : 1;
    RenderRoot* drawer = object.renderRoot;
    const bool filtered = hasFilters();
    const bool threeD = object.has3DMatrix();
    const bool flattened = threeD && object.isFlattened3DLayer();
    const bool surfaceKind = object.has3DLayer() && (threeD || filtered || (options.flags & CacheAsBitmap));
    // Changes of the layer's own kind (its filters or mask) ask for a redraw when they are made. Its switches
    // and background colour are compared: a placement sets them and asks for nothing.
    const bool switched = options.flags != previousOptions.flags || options.background != previousOptions.background;
    bool redraw = needsRedraw || filtersChanged || (renderFlags & redrawForced) || switched;
    renderFlags &= ~redrawForced;

    // The content goes into the surface under surfaceMatrix and surfaceColor; the surface is composited
    // under placementMatrix and objectColor. A layer kept under its own matrix is placed through the
    // object's; any other is placed by whole pixels, so its surfaceMatrix is the object's with the
    // translation taken from the surface's corner.
    MATRIX ownMatrix;
    const bool placed = ownSurfaceMatrix(object, ownMatrix);
    MATRIX renderMatrix = placed ? ownMatrix : m;
    const MATRIX placementMatrix = placed ? placementOf(ownMatrix, m) : MATRIX();
    const bool colorInside = colorGoesIntoContent(*this, object, color, filtered);
    const ColorTransform surfaceColor = colorInside ? color : ColorTransform();
    const ColorTransform objectColor = colorInside ? ColorTransform() : color;

    const SRECT boundsBefore = layerBounds;
    const bool usedSurface = useSurface;
    const SPOINT originBefore{surfaceOriginX, surfaceOriginY};
    layerBounds.setEmpty();
    const int32_t widthBefore = filteredWidth, heightBefore = filteredHeight;
    // The rendering's pixels, empty when the layer renders nothing of its own.
    SRECT rendering;
    SRECT content;
    if (shown && threeD) {
        // Shown where it is projected. Its rendering is of the subtree lying flat, or, flattened, of what
        // the stage shows of it, as far as its filters spread that.
        layerBounds = projectedBounds(object);
        content = layerPixels(flattened ? layerBounds : object.flatSubtreeBounds(), list);
    } else if (shown && surfaceKind) {
        content = placed || measuredOnStage(object) ? surfacePixels(placed ? ownMatrix : m)
                                                    : layerPixels(object.shownSubtreeBounds(), list);
    }
    if (!content.isEmpty()) {
        rendering = filteredPixels(content);
        surfaceOriginX = content.xmin * s;
        surfaceOriginY = content.ymin * s;
        surfaceWidth = content.xmax - content.xmin;
        surfaceHeight = content.ymax - content.ymin;
        object.setLayerPixelSize(toDevice(rendering, s));
    } else if (shown) {
        surfaceWidth = surfaceHeight = 0;
    }
    if (flattened && !rendering.isEmpty())
        layerBounds = toDevice(rendering, s);
    if (!threeD && !rendering.isEmpty()) {
        layerBounds = toDevice(rendering, s);
        if (!placed) {
            // Compared only: far-off content may take it past 32 bits, where it wraps.
            renderMatrix.tx = int32_t(int64_t(m.tx) - int64_t(content.xmin) * s);
            renderMatrix.ty = int32_t(int64_t(m.ty) - int64_t(content.ymin) * s);
        } else {
            // Kept under its own matrix, the rendering is resampled where that matrix places it: its smoothing
            // reaches a pixel past the placed rectangle.
            const SRECT at = coveredPixels(placementMatrix.transformRect(layerBounds), s);
            layerBounds = at.isEmpty() ? at : toDevice(grownRect(at, 1), s);
        }
    }
    // A hidden layer keeps what it has until it is shown again. A shown one keeps a surface only while it
    // renders something the view can show and the player allows its size; the flat rendering of a layer
    // inside a 3-D one shows wherever that one's projection takes it.
    if (shown) {
        const bool fits = rendering.isEmpty() || layerFits(object, *this, content, SPOINT{filteredWidth, filteredHeight}, filtered, displayList);
        const bool onView = object.find3DAncestor() || isOnScreen(object, subpixelShift(s));
        useSurface = surfaceKind && !rendering.isEmpty() && fits && !cannotUseSurface() && onView;
        if (!useSurface)
            dropCache(false);
        else if (releaseSurfaces() || !usedSurface)
            redraw = true;
    }
    if (useSurface) {
        // The 3-D layers inside a flat one are seen from where they stand on the stage: a move by whole pixels
        // changes their picture too.
        const bool perspectiveMoved = !threeD && object.layers3DBelow &&
                                      (placed ? !(placementMatrix == drawnMatrix)
                                              : surfaceOriginX != originBefore.x || surfaceOriginY != originBefore.y);
        // Shifted pixels follow a scroll only under an axis-aligned matrix: turned, the scroll rectangle's
        // outline stays where it is while the content moves across it.
        const bool turnedScroll = scrolls() && renderedMatrix.isRotatedOrSkewed() &&
                                  (options.scrollX != previousOptions.scrollX || options.scrollY != previousOptions.scrollY);
        redraw = redraw || filteredWidth != widthBefore || filteredHeight != heightBefore || surfaceColor != renderedColor ||
                 filtered != ((renderFlags & filteredBefore) != 0) || (!threeD && !(renderMatrix == renderedMatrix)) ||
                 (threeD && (drawer != sharedResource || flattened)) || perspectiveMoved || turnedScroll;
        if (redraw) {
            needsRedraw = true;
            clearChanged();
        }
    }
    // Kept in place and composited as before, the layer paints anew only where something inside it changed,
    // as far as its filters spread that. Anything else repaints what it painted and what it paints now. A
    // layer inside another, masked or in 3-D is repainted whole: the changes inside reach its parents, or its
    // picture, in ways not recorded here.
    const bool inPlace = useSurface && usedSurface && !redraw && shown && (renderFlags & shownBefore) && !threeD && !placed &&
                         layerBounds == boundsBefore && objectColor == drawnColor && !object.maskPartner() && !insideALayer(object);
    if (inPlace && drawer) {
        invalidateFilteredDirty(*drawer);
    } else {
        if (renderFlags & shownBefore)
            changeOrigin->invalidateArea(boundsBefore);
        if (shown)
            changeOrigin->invalidateArea(layerBounds);
    }

    renderedMatrix = renderMatrix;
    renderedColor = surfaceColor;
    drawnMatrix = placementMatrix;
    drawnColor = objectColor;
    renderFlags = (renderFlags & ~(shownBefore | filteredBefore)) | (shown ? shownBefore : 0) | (filtered ? filteredBefore : 0);
    sharedResource = drawer;
    previousOptions = options;
    return redraw || !useSurface;
}

void RenderRoot::dropCache(bool reset)
{
    // A draw rendering into the surfaces still reads them.
    if (!surfaces || !surfaces->rendering())
        surfaces.reset();
    gpuSurfaces.reset();
    if (!reset)
        return;
    // No size until the next update measures the layer; that update compares against the switches as they
    // are now.
    surfaceWidth = surfaceHeight = -1;
    previousOptions = options;
    useSurface = false;
}

bool RenderRoot::releaseSurfaces()
{
    return surfaces && surfaceWidth >= 1 && surfaceHeight >= 1 && surfaces->releaseUnfit(SPOINT{surfaceWidth, surfaceHeight});
}

RenderRoot* SObject::drawingRoot() const
{
    RenderRoot* own = layer();
    return own && has3DLayer() && own->useSurface ? own : renderRoot;
}

void SObject::invalidateArea(const SRECT& device) const
{
    if (renderRoot)
        renderRoot->invalidateRect(device);
    invalidateInLayers(device);
}

void SObject::invalidateInLayers(const SRECT& device) const
{
    if (device.isEmpty())
        return;
    for (SObject* node = parent; node; node = node->parent) {
        if (RenderRoot* root = node->drawingRoot(); root && root != node->renderRoot)
            root->addChangedRect(device);
    }
}

} // namespace display
